"""The virtual machines that the VM suite boots, one entry each, by architecture.

Fields of an entry:
  name         folder name of its fixtures, and the name to pick it with --only
               (unique across the architectures: the fixtures share a folder)
  machine      QEMU machine type: "pc" or "q35" (x86-64), "virt" (arm64)
  firmware     x86-64: "seabios" (QEMU's default BIOS) or "ovmf" (UEFI);
               arm64: "aavmf" (UEFI on two flash devices, code and variables),
               "efi-bios" (the same UEFI firmware as one -bios image) or "none"
               (QEMU enters the kernel itself: no firmware, so no SMBIOS tables)
  entry_point  None for the machine's default, or 32 / 64 for
               -machine ...,smbios-entry-point-type=32|64 (x86-64 only; virt
               has the 64-bit entry point alone)
  acpi         arm64 only: False for -machine virt,acpi=off, where the kernel
               describes the machine from the device tree
  boot         "pvh": the uncompressed kernel, entered directly (SeaBIOS only);
               "bzimage": the compressed kernel image as Debian ships it;
               "image": the arm64 kernel Image as Debian ships it
  cpus         -smp count
  system, baseboard, enclosure
               the Serial Number given with -smbios type=1|2|3,serial=...,
               as bytes; None gives no serial option for that type. For the
               baseboard, None gives no type=2 option at all, so QEMU builds
               no Baseboard structure.
  uuid         the -uuid text, or None for no -uuid
  note         what the entry is there for
"""

LONG_SERIAL = bytes((0x41 + i % 26) for i in range(5000))

X86_64 = [
    dict(name="pc-seabios-ep32", machine="pc", firmware="seabios", entry_point=32, boot="pvh", cpus=1,
         system=b"SYS-0001", baseboard=b"BB-0001", enclosure=b"CH-0001",
         uuid="12345678-1234-5678-1234-56789abcdef0",
         note="i440FX, 32-bit entry point, plain serials"),
    dict(name="pc-seabios-ep64", machine="pc", firmware="seabios", entry_point=64, boot="pvh", cpus=1,
         system=b"SYS-0002", baseboard=b"BB-0002", enclosure=b"CH-0002",
         uuid="00112233-4455-6677-8899-aabbccddeeff",
         note="i440FX, 64-bit entry point"),
    dict(name="q35-seabios-ep32", machine="q35", firmware="seabios", entry_point=32, boot="pvh", cpus=1,
         system=b"Serial  ", baseboard=b"  lead, comma ", enclosure=b"\t tab \t",
         uuid="fedcba98-7654-3210-0f1e-2d3c4b5a6978",
         note="Q35, 32-bit entry point, leading and trailing blanks and a comma"),
    dict(name="q35-seabios-ep64", machine="q35", firmware="seabios", entry_point=64, boot="pvh", cpus=1,
         system="S\u00e9rie-\u00e4\u00f6\u00fc".encode(), baseboard=b"\xff\xfe\x80\x7f", enclosure=b"\xa0\xc0\xe0",
         uuid="a0b1c2d3-e4f5-0617-2839-4a5b6c7d8e9f",
         note="Q35, 64-bit entry point, UTF-8 text and bytes that are no UTF-8"),
    dict(name="pc-seabios-bzimage", machine="pc", firmware="seabios", entry_point=None, boot="bzimage", cpus=1,
         system=b"SYS-BZ", baseboard=b"BB-BZ", enclosure=b"CH-BZ",
         uuid="01234567-89ab-cdef-0123-456789abcdef",
         note="the machine's default entry point, the kernel as shipped, booted the ordinary way"),
    dict(name="q35-ovmf", machine="q35", firmware="ovmf", entry_point=None, boot="bzimage", cpus=1,
         system=b"OVMF-SYS", baseboard=b"OVMF-BB", enclosure=b"OVMF-CH",
         uuid="11111111-2222-3333-4444-555555555555",
         note="UEFI firmware with the machine's default entry point"),
    dict(name="q35-ovmf-ep64", machine="q35", firmware="ovmf", entry_point=64, boot="bzimage", cpus=2,
         system=b"uefi \xe2\x82\xac ", baseboard=b"uefi-bb", enclosure=b"",
         uuid="99999999-8888-7777-6666-555544443333",
         note="UEFI firmware, 64-bit entry point, an empty Enclosure serial, two CPUs"),
    dict(name="pc-ovmf-ep32", machine="pc", firmware="ovmf", entry_point=32, boot="bzimage", cpus=1,
         system=b"i440fx-uefi", baseboard=b"bb", enclosure=b"ch",
         uuid="deadbeef-0000-1111-2222-333344445555",
         note="UEFI firmware on i440FX, 32-bit entry point"),
    dict(name="empty-serials", machine="q35", firmware="seabios", entry_point=32, boot="pvh", cpus=1,
         system=b"", baseboard=b"", enclosure=b"",
         uuid="ffffffff-ffff-ffff-ffff-ffffffffffff",
         note="all three serial options empty: the serial is the digest of nothing"),
    dict(name="long-serial", machine="pc", firmware="seabios", entry_point=64, boot="pvh", cpus=1,
         system=LONG_SERIAL, baseboard=b"BB-LONG", enclosure=b"CH-LONG",
         uuid="5a5a5a5a-a5a5-5a5a-a5a5-5a5a5a5a5a5a",
         note="a System serial of 5000 bytes"),
    dict(name="no-baseboard", machine="pc", firmware="seabios", entry_point=32, boot="pvh", cpus=1,
         system=b"SYS-NOBB", baseboard=None, enclosure=b"CH-NOBB",
         uuid="c0ffee00-1234-5678-9abc-def012345678",
         note="no type=2 option: no Baseboard structure"),
    dict(name="ovmf-long-serial", machine="q35", firmware="ovmf", entry_point=32, boot="bzimage", cpus=1,
         system=b"S", baseboard=LONG_SERIAL, enclosure=LONG_SERIAL[:4097],
         uuid="0f0e0d0c-0b0a-0908-0706-050403020100",
         note="UEFI firmware, which lays the tables out anew, with serials of 5000 and 4097 bytes"),
    dict(name="ovmf-no-baseboard", machine="q35", firmware="ovmf", entry_point=64, boot="bzimage", cpus=1,
         system=b"SYS-UEFI-NOBB", baseboard=None, enclosure=b"CH-UEFI-NOBB",
         uuid=None,
         note="UEFI firmware without a type=2 option and without -uuid: it adds neither"),
    dict(name="no-uuid-defaults", machine="q35", firmware="seabios", entry_point=64, boot="pvh", cpus=1,
         system=None, baseboard=b"BB-ONLY", enclosure=None,
         uuid=None,
         note="no -uuid and no System or Enclosure serial: QEMU's defaults"),
    dict(name="smp4", machine="q35", firmware="seabios", entry_point=32, boot="pvh", cpus=4,
         system=b"SYS-SMP", baseboard=b"BB-SMP", enclosure=b"CH-SMP",
         uuid="44444444-4444-4444-4444-444444444444",
         note="four CPUs, for -c and the report's PROC line"),
]

# Under TCG one arm64 VM takes 7 to 9 s to power off, whatever the firmware.
AARCH64 = [
    dict(name="virt-aavmf", machine="virt", firmware="aavmf", acpi=True, entry_point=None, boot="image", cpus=1,
         system=b"ARM-SYS-0001", baseboard=b"ARM-BB-0001", enclosure=b"ARM-CH-0001",
         uuid="a64a64a6-4a64-a64a-64a6-4a64a64a64a6",
         note="UEFI on flash, ACPI, plain serials"),
    dict(name="virt-efi-bios", machine="virt", firmware="efi-bios", acpi=True, entry_point=None, boot="image", cpus=1,
         system=b"  bios, image ", baseboard=b"BB-BIOS", enclosure=b"\tCH-BIOS\t",
         uuid="0a0b0c0d-1e1f-2a2b-3c3d-4e4f5a5b5c5d",
         note="UEFI as one -bios image, blanks and a comma"),
    dict(name="virt-aavmf-no-acpi", machine="virt", firmware="aavmf", acpi=False, entry_point=None, boot="image",
         cpus=1, system="S\u00e9rie-arm".encode(), baseboard=b"\xff\xfe\x80\x7f", enclosure=b"\xa0\xc0\xe0",
         uuid="d7d7d7d7-0000-4000-8000-000000000d7d",
         note="ACPI off, the device tree alone; UTF-8 text and bytes that are no UTF-8"),
    dict(name="virt-aavmf-no-baseboard", machine="virt", firmware="aavmf", acpi=True, entry_point=None,
         boot="image", cpus=1, system=b"ARM-SYS-NOBB", baseboard=None, enclosure=b"ARM-CH-NOBB",
         uuid=None,
         note="no type=2 option and no -uuid: no Baseboard structure, the UUID all zero"),
    dict(name="virt-efi-bios-long-serial", machine="virt", firmware="efi-bios", acpi=False, entry_point=None,
         boot="image", cpus=1, system=LONG_SERIAL, baseboard=LONG_SERIAL[:4097], enclosure=b"",
         uuid="5a5a5a5a-a5a5-5a5a-a5a5-5a5a5a5a5a5a",
         note="serials of 5000 and 4097 bytes and an empty one, ACPI off"),
    dict(name="virt-aavmf-smp4", machine="virt", firmware="aavmf", acpi=True, entry_point=None, boot="image", cpus=4,
         system=b"ARM-SYS-SMP", baseboard=b"ARM-BB-SMP", enclosure=b"ARM-CH-SMP",
         uuid="44444444-4444-4444-4444-444444444444",
         note="four CPUs, for -c and the report's PROC line"),
    dict(name="virt-no-firmware", machine="virt", firmware="none", acpi=False, entry_point=None, boot="image", cpus=1,
         system=b"NEVER-BUILT", baseboard=b"NEVER-BUILT", enclosure=b"NEVER-BUILT",
         uuid="00000000-0000-0000-0000-00000000dead",
         note="no firmware: the kernel exports no tables, the tool cannot open them"),
]

CONFIGURATIONS = {"x86_64": X86_64, "aarch64": AARCH64}
