/*
 * Builds complete SMBIOS tables in memory, each with an entry point that states its length.
 * table_set turns a name into a format or into a size and filler, and hands over to small_table or
 * large_table. Both draw on the same builders, which append structures to a vector and take
 * handles from one counter per table. The order of the builder calls therefore decides the handle
 * numbers, while the order of appending decides the place in the table. A small table is
 * serialised in one go; a large one grows block by block, with room kept back for its last
 * structures.
 */
#include "table_synth.h"

#include <algorithm>
#include <charconv>

#include "support/table_builder.h"

namespace zim::bench {
namespace {

using test::append_structure;
using test::structure_of;

using test::structure_size;
using Structure = test::TestStructure;

// Appends the number in decimal without padding, so numbered("DIMM ", 4) gives "DIMM 4". The
// result of to_chars is not tested because a 32-bit number has at most 10 digits and the buffer
// holds 12.
std::string numbered(std::string_view stem, unsigned number) {
  std::string out{stem};
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
  return out;
}

// Handles count up from 0 and wrap before the reserved values.
class Handles {
 public:
  std::uint16_t next() {
    // The highest handle given out is 0xFEFE; the call after it returns 0 again. Handles are thus
    // unique only within the first 65279 structures, and large tables repeat them.
    const auto handle = static_cast<std::uint16_t>(next_ % 0xFEFFu);
    ++next_;
    return handle;
  }

 private:
  // Wider than a handle on purpose: a 16-bit count would itself wrap at 0x10000 and restart the
  // sequence after only 257 handles of its second pass.
  std::uint32_t next_ = 0;
};

// A Physical Memory Array (type 16) of `devices` slots and `capacity` bytes
// at most, appended to `out`; its handle, for the Memory Devices in it.
std::uint16_t memory_array(std::vector<Structure>& out, Handles& handles, std::uint16_t devices,
                           std::uint64_t capacity) {
  // The value 0x80000000 at 0x07 sends readers to the 64-bit capacity at 0x0F, which is in bytes.
  // That field ends the area: 0x0F + 8 = 0x17, the length given here.
  const std::uint16_t handle = handles.next();
  auto array = structure_of(16, 0x17, handle);
  array.byte(0x04, 0x03).byte(0x05, 0x03).byte(0x06, 0x03).dword(0x07, 0x8000'0000u).word(0x0B, 0xFFFE)
      .word(0x0D, devices).qword(0x0F, capacity);
  out.push_back(std::move(array));
  return handle;
}

// Goes into the entry point, and its major number also selects the structure lengths in
// other_structures. The two must agree, or the table would not match the version it announces.
struct Version {
  std::uint8_t major;
  std::uint8_t minor;
};

// The three identity structures, laid out for version 2.8 or later.
void identity_structures(std::vector<Structure>& out, Handles& handles) {
  // Taken first because the baseboard refers to the enclosure, which is built after it. On a fresh
  // counter the enclosure gets handle 0, the system 1 and the baseboard 2.
  const std::uint16_t chassis = handles.next();
  auto system = structure_of(1, 0x1B, handles.next());
  system.text(0x04, "Zim Systems Ltd.")
      .text(0x05, "Workstation ZX-9")
      .text(0x06, "Rev. 1.2")
      .text(0x07, kSystemSerial)
      .byte(0x18, 0x06)  // wake-up by power switch
      .text(0x19, "ZX9-SKU-0042")
      .text(0x1A, "ZX Workstations");
  const std::uint8_t uuid[16] = {0x4C, 0x4C, 0x45, 0x44, 0x00, 0x33, 0x10, 0x80,
                                 0x80, 0x31, 0xB2, 0xC0, 0x4F, 0x5A, 0x39, 0x32};
  // Fills offsets 0x08 to 0x17 in the order listed, between the serial number's reference at 0x07
  // and the wake-up type at 0x18.
  for (std::size_t i = 0; i < 16; ++i) system.byte(0x08 + i, uuid[i]);

  auto baseboard = structure_of(2, 0x0F, handles.next());
  baseboard.text(0x04, "Zim Systems Ltd.")
      .text(0x05, "ZB-X570")
      .text(0x06, "1.01")
      .text(0x07, kBaseboardSerial)
      .text(0x08, "Base Board Asset Tag")
      .byte(0x09, 0x09)  // hosting board, replaceable
      .text(0x0A, "Part Component")
      .word(0x0B, chassis)
      .byte(0x0D, 0x0A);  // motherboard

  // Uses the handle the baseboard already holds; a new one from the counter would break that link.
  // The SKU reference belongs at 0x15 only while no contained elements are listed, since such
  // records would come before it.
  auto enclosure = structure_of(3, 0x16, chassis);
  enclosure.text(0x04, "Zim Systems Ltd.")
      .byte(0x05, 0x03)  // desktop
      .text(0x06, "Chassis v1")
      .text(0x07, kEnclosureSerial)
      .text(0x08, "Asset-0001")
      .byte(0x09, 0x03)
      .byte(0x0A, 0x03)
      .byte(0x0B, 0x03)
      .byte(0x0C, 0x03)
      .byte(0x11, 0x00)
      .byte(0x12, 0x01)
      .text(0x15, "ZX9-CH-SKU");
  out.push_back(std::move(system));
  out.push_back(std::move(baseboard));
  out.push_back(std::move(enclosure));
}

// Every other structure of the small machine, in the order firmware commonly
// lists them. One call gives one "block" of about 3.6 KiB; large tables repeat it.
void other_structures(std::vector<Structure>& out, Handles& handles, Version v) {
  // Selects the longer formatted areas of version 3 below. A field beyond the shorter area may be
  // written only under this flag, so lengths and conditional fields have to change together.
  const bool v3 = v.major >= 3;
  auto bios = structure_of(0, static_cast<std::uint8_t>(v3 ? 0x1A : 0x18), handles.next());
  bios.text(0x04, "Zim Firmware Works")
      .text(0x05, "ZFW 2.17.1263")
      .word(0x06, 0xF000)
      .text(0x08, "03/14/2025")
      .byte(0x09, 0xFF)
      .qword(0x0A, 0x0000'0001'7BC9'9880ULL)  // characteristics
      .byte(0x12, 0x03)
      .byte(0x13, 0x0D)
      .byte(0x14, 2)
      .byte(0x15, 17)
      .byte(0x16, 0xFF)
      .byte(0x17, 0xFF);
  // Must stay the first structure appended, because small_table takes the front of this list as
  // the BIOS structure.
  out.push_back(std::move(bios));

  // Memory array and its devices come first so that processors and caches can
  // refer to cache handles made right after them.
  const std::uint16_t array = memory_array(out, handles, 12, 192ULL << 30);
  for (unsigned dimm = 0; dimm < 12; ++dimm) {
    // Two slots share a channel and the even one is filled: slots 4 and 5 both read "P0 CHANNEL
    // 2", 4 with a module and 5 empty. An empty slot has size 0 and widths of 0xFFFF, for unknown.
    const bool filled = dimm % 2 == 0;
    auto device = structure_of(17, static_cast<std::uint8_t>(v3 ? 0x54 : 0x28), handles.next());
    device.word(0x04, array)
        .word(0x06, 0xFFFE)
        .word(0x08, filled ? 64 : 0xFFFF)
        .word(0x0A, filled ? 64 : 0xFFFF)
        .word(0x0C, filled ? 16384 : 0)
        .byte(0x0E, 0x09)
        .text(0x10, numbered("DIMM ", dimm))
        .text(0x11, numbered("P0 CHANNEL ", dimm / 2))
        .byte(0x12, 0x1A)
        .word(0x13, 0x0080)
        .word(0x15, filled ? 3200 : 0)
        .text(0x17, filled ? "Zim Memory" : "Unknown")
        .text(0x18, filled ? numbered("8A1B", 3000 + dimm) : "Unknown")
        .text(0x19, filled ? numbered("DIMM_A", dimm) : "Not Available")
        .text(0x1A, filled ? "ZM4D16G3200AA1" : "Unknown")
        .byte(0x1B, 0x02)
        .dword(0x1C, 0)
        .word(0x20, filled ? 3200 : 0)
        .word(0x22, 1200)
        .word(0x24, 1200)
        .word(0x26, 1200);
    // The version 2.8 area is 0x28 bytes long and ends with the word at 0x26, so these offsets
    // exist only in the 0x54-byte form.
    if (v3) device.byte(0x28, 0x03).text(0x2B, filled ? "Unknown" : "Not Available").word(0x2C, 0x2C80);
    out.push_back(std::move(device));
  }
  auto mapped = structure_of(19, 0x1F, handles.next());
  mapped.dword(0x04, 0).dword(0x08, 0x01FF'FFFFu).word(0x0C, array).byte(0x0E, 2);
  out.push_back(std::move(mapped));

  for (unsigned socket = 0; socket < 2; ++socket) {
    // Keeps the handles of this socket's three caches for the processor built after them, which
    // names them at 0x1A, 0x1C and 0x1E in the order L1, L2, L3.
    std::uint16_t cache[3];
    static constexpr std::uint16_t kCacheSizeKib[3] = {512, 4096, 32768};
    for (unsigned level = 0; level < 3; ++level) {
      cache[level] = handles.next();
      auto c = structure_of(7, static_cast<std::uint8_t>(v3 ? 0x1B : 0x13), cache[level]);
      // The low three bits of the word at 0x05 hold the cache level less one, so level 2 in this
      // loop gives 0x0182 and the name "L3-Cache". The bits of 0x0180 mark the cache as enabled
      // and write-back.
      c.text(0x04, numbered("L", level + 1) + "-Cache")
          .word(0x05, static_cast<std::uint16_t>(0x0180 | level))
          .word(0x07, kCacheSizeKib[level])
          .word(0x09, kCacheSizeKib[level])
          .word(0x0B, 0x0020)
          .word(0x0D, 0x0020)
          .byte(0x0F, 1)
          .byte(0x10, 0x05)
          .byte(0x11, level == 0 ? 0x04 : 0x05)
          .byte(0x12, 0x08);
      if (v3) c.dword(0x13, kCacheSizeKib[level]).dword(0x17, kCacheSizeKib[level]);
      out.push_back(std::move(c));
    }
    auto cpu = structure_of(4, static_cast<std::uint8_t>(v3 ? 0x30 : 0x2A), handles.next());
    cpu.text(0x04, numbered("CPU", socket))
        .byte(0x05, 0x03)
        .byte(0x06, 0x6B)
        .text(0x07, "Zim Silicon")
        .qword(0x08, 0x178B'FBFF'00A2'0F12ULL)
        .text(0x10, "Zim Core Z9 7950 16-Core Processor")
        .byte(0x11, 0x8B)
        .word(0x12, 100)
        .word(0x14, 5700)
        .word(0x16, 4500)
        .byte(0x18, 0x41)
        .byte(0x19, 0x06)
        .word(0x1A, cache[0])
        .word(0x1C, cache[1])
        .word(0x1E, cache[2])
        .text(0x20, "Unknown")
        .text(0x21, numbered("CPU", socket) + " AssetTag")
        .text(0x22, "Z9-7950-PN")
        .byte(0x23, 16)
        .byte(0x24, 16)
        .byte(0x25, 32)
        .word(0x26, 0x00FC)
        .word(0x28, 0x006B);
    // Repeats the core, enabled core and thread counts of 0x23 to 0x25 as 16-bit words. They fill
    // 0x2A to 0x2F, exactly what the 0x30-byte area has beyond the 0x2A-byte one.
    if (v3) cpu.word(0x2A, 16).word(0x2C, 16).word(0x2E, 32);
    out.push_back(std::move(cpu));
  }

  static constexpr std::string_view kPorts[][2] = {
      {"J1A1", "PS2Mouse"}, {"J1A2", "Keyboard"}, {"J2A1", "USB3_1"}, {"J2A2", "USB3_2"},
      {"J3A1", "LAN"},      {"J4A1", "Audio"},    {"J5A1", "HDMI"},   {"J6A1", "SATA0"}};
  for (const auto& port : kPorts) {
    auto connector = structure_of(8, 0x09, handles.next());
    connector.text(0x04, port[0]).byte(0x05, 0x0F).text(0x06, port[1]).byte(0x07, 0x0F).byte(0x08, 0x10);
    out.push_back(std::move(connector));
  }
  for (unsigned slot = 0; slot < 4; ++slot) {
    // The slot ID counts from 0, the name and the bus number from 1: the first slot is "PCIEX16_1"
    // with ID 0 on bus 1. It is the only one marked in use.
    auto s = structure_of(9, static_cast<std::uint8_t>(v3 ? 0x15 : 0x11), handles.next());
    s.text(0x04, numbered("PCIEX16_", slot + 1))
        .byte(0x05, 0xA5)
        .byte(0x06, 0x0D)
        .byte(0x07, slot == 0 ? 0x04 : 0x03)
        .byte(0x08, 0x04)
        .word(0x09, static_cast<std::uint16_t>(slot))
        .byte(0x0B, 0x0C)
        .byte(0x0C, 0x03)
        .word(0x0D, 0)
        .byte(0x0F, static_cast<std::uint8_t>(slot + 1))
        .byte(0x10, 0);
    out.push_back(std::move(s));
  }
  auto oem_strings = structure_of(11, 0x05, handles.next());
  // The byte at 0x04 is the number of strings and must match the extra_text calls, which add
  // strings that no offset of the formatted area refers to. The options structure below follows
  // the same rule.
  oem_strings.byte(0x04, 3).extra_text("ZFW build 2025-03-14").extra_text("Board ID 0x2C").extra_text("$ZIM-OEM-0001");
  out.push_back(std::move(oem_strings));
  auto options = structure_of(12, 0x05, handles.next());
  options.byte(0x04, 2).extra_text("SMI:00B2C000").extra_text("BIOS:ZFW-RECOVERY");
  out.push_back(std::move(options));
  auto language = structure_of(13, 0x16, handles.next());
  // Two languages are installed: the current one, added by text and referenced at 0x15, and one
  // added by extra_text. The count at 0x04 covers both.
  language.byte(0x04, 2).byte(0x05, 0x01).text(0x15, "en|US|iso8859-1").extra_text("fr|FR|iso8859-1");
  out.push_back(std::move(language));
  for (unsigned device = 0; device < 2; ++device) {
    auto onboard = structure_of(41, 0x0B, handles.next());
    // The top bit of the byte at 0x05 means enabled and the rest is the device type, so 0x85 is an
    // enabled device of type 5, Ethernet. Both can be instance 1 because their types differ.
    onboard.text(0x04, device == 0 ? "Onboard LAN" : "Onboard Audio")
        .byte(0x05, device == 0 ? 0x85 : 0x87)
        .byte(0x06, 1)
        .word(0x07, 0)
        .byte(0x09, static_cast<std::uint8_t>(device == 0 ? 3 : 0x1F))
        .byte(0x0A, 0);
    out.push_back(std::move(onboard));
  }
  static constexpr std::string_view kProbes[] = {"CPU0 Temp", "CPU1 Temp", "System Temp", "VRM Temp"};
  for (const auto probe : kProbes) {
    // Held in a variable because the cooling device made next refers to its probe by this handle.
    const std::uint16_t probe_handle = handles.next();
    auto temperature = structure_of(28, 0x16, probe_handle);
    // Temperatures are in tenths of a degree Celsius, so 1000 is a maximum of 100 degrees; 0x8000
    // stands for an unknown value.
    temperature.text(0x04, probe)
        .byte(0x05, 0x63)
        .word(0x06, 1000)
        .word(0x08, 0)
        .word(0x0A, 5)
        .word(0x0C, 0x8000)
        .word(0x0E, 0x8000)
        .dword(0x10, 0)
        .word(0x14, 0x8000);
    out.push_back(std::move(temperature));
    auto cooling = structure_of(27, 0x0F, handles.next());
    // Cutting five characters drops " Temp", so "CPU0 Temp" gives "CPU0 Fan". A new entry in
    // kProbes needs the same ending for its fan to be named properly.
    cooling.word(0x04, probe_handle)
        .byte(0x06, 0x63)
        .byte(0x07, 1)
        .dword(0x08, 0)
        .word(0x0C, 1800)
        .text(0x0E, std::string{probe.substr(0, probe.size() - 5)} + " Fan");
    out.push_back(std::move(cooling));
  }
  for (unsigned unit = 0; unit < 2; ++unit) {
    auto supply = structure_of(39, 0x16, handles.next());
    supply.byte(0x04, 1)
        .text(0x05, numbered("PSU", unit + 1))
        .text(0x06, numbered("Power Supply ", unit + 1))
        .text(0x07, "Zim Power")
        .text(0x08, numbered("ZPS8C0", 4711 + unit))
        .text(0x09, "Not Available")
        .text(0x0A, "ZP-800-AC")
        .text(0x0B, "A02")
        .word(0x0C, 800)
        .word(0x0E, 0x11A2)
        .word(0x10, 0xFFFF)
        .word(0x12, 0xFFFF)
        .word(0x14, 0xFFFF);
    out.push_back(std::move(supply));
  }
  auto boot = structure_of(32, 0x0B, handles.next());
  out.push_back(std::move(boot));
  // Vendor-specific structures, formatted data only or with one string.
  auto oem_a = structure_of(0xDD, 0x1A, handles.next());
  // Starts at 4 to leave the header alone. The largest value is 25 * 7 = 175, so the cast loses
  // nothing.
  for (std::size_t i = 4; i < 0x1A; ++i) oem_a.byte(i, static_cast<std::uint8_t>(i * 7));
  out.push_back(std::move(oem_a));
  for (unsigned record = 0; record < 6; ++record) {
    // The record number is added to type, string and data: record 3 has type 0xD3, the string
    // "ZIM-OEM-RECORD-3" and the value 0x5A1D0003.
    auto oem_b = structure_of(static_cast<std::uint8_t>(0xD0 + record), 0x0E, handles.next());
    oem_b.byte(0x04, 0x01).text(0x05, numbered("ZIM-OEM-RECORD-", record)).dword(0x06, 0x5A1D'0000u + record);
    out.push_back(std::move(oem_b));
  }
}

// The entry points of the generated tables, at made-up table addresses.
ByteVector entry_point_32(Version v, std::size_t table_length, std::size_t structures, std::size_t largest) {
  // The 32-bit entry point stores the table length in 16 bits, and the casts narrow the count and
  // the largest size silently. All three must stay below 65536, which holds for the small table it
  // serves.
  return test::entry_point_bytes({.format = EntryPointFormat::Smbios2,
                                  .major = v.major,
                                  .minor = v.minor,
                                  .limit = static_cast<std::uint32_t>(table_length),
                                  .table_address = 0x000E'A000u,
                                  .largest_structure = static_cast<std::uint16_t>(largest),
                                  .structure_count = static_cast<std::uint16_t>(structures)});
}

// The limit passed in is the exact table length, though this format treats it as a maximum. It has
// to fit 32 bits; the largest size table_set admits, 4095 MiB, does.
ByteVector entry_point_64(Version v, std::size_t max_size) {
  return test::entry_point_bytes({.format = EntryPointFormat::Smbios3,
                                  .major = v.major,
                                  .minor = v.minor,
                                  .limit = static_cast<std::uint32_t>(max_size),
                                  .table_address = 0x7A4F'5000u});
}

// Sizes include the string sets, not just the formatted areas. An empty list gives 0.
std::size_t largest_structure(const std::vector<Structure>& structures) {
  std::size_t largest = 0;
  for (const auto& s : structures) largest = std::max(largest, structure_size(s));
  return largest;
}

}  // namespace

TableSet small_table(EntryFormat format) {
  const Version v = format == EntryFormat::Smbios2 ? Version{2, 8} : Version{3, 3};
  Handles handles;
  std::vector<Structure> structures;
  std::vector<Structure> identity;
  // Called before other_structures, so the identity structures hold handles 0 to 2 and the BIOS
  // structure, though first in the table, holds 3.
  identity_structures(identity, handles);
  // BIOS first, then the identity structures, then the rest, as firmware lists them.
  std::vector<Structure> rest;
  other_structures(rest, handles, v);
  structures.push_back(std::move(rest.front()));
  for (auto& s : identity) structures.push_back(std::move(s));
  // Starts at 1 because the front element has already been moved out.
  for (std::size_t i = 1; i < rest.size(); ++i) structures.push_back(std::move(rest[i]));
  structures.push_back(test::end_of_table(handles.next()));

  TableSet set;
  set.name = format == EntryFormat::Smbios2 ? "small2" : "small3";
  set.table = test::table_bytes(structures);
  // Needs the serialised table for its length, so it comes after table_bytes.
  set.entry_point = format == EntryFormat::Smbios2
                        ? entry_point_32(v, set.table.size(), structures.size(), largest_structure(structures))
                        : entry_point_64(v, set.table.size());
  return set;
}

// One OEM structure of about 4 KiB: a short formatted area, four long strings.
void long_string_structures(std::vector<Structure>& out, Handles& handles) {
  auto oem = structure_of(0xC8, 0x10, handles.next());
  oem.dword(0x04, 0x5A1D'4B00u).dword(0x08, 0).dword(0x0C, 0x0400'0004u);
  for (unsigned piece = 0; piece < 4; ++piece) {
    // Each round adds 17 characters to the 14 of "ZIM-OEM-LOG-0:", reaching 1034 after 60 rounds,
    // and resize cuts that to 1020. The structure takes 16 + 4 * 1021 + 1 = 4101 bytes.
    std::string text = numbered("ZIM-OEM-LOG-", piece) + ":";
    while (text.size() < 1020) text += " 0123456789ABCDEF";
    text.resize(1020);
    oem.extra_text(text);
  }
  out.push_back(std::move(oem));
}

// One Physical Memory Array and 64 Memory Devices of a version 3.3 table,
// 143 bytes each: the 84-byte formatted area and 59 bytes of strings.
void memory_device_structures(std::vector<Structure>& out, Handles& handles) {
  const std::uint16_t array = memory_array(out, handles, 64, 1024ULL << 30);
  for (unsigned slot = 0; slot < 64; ++slot) {
    // Numbers are chosen to keep their digit count (10 to 73, 0 to 7, 3000 to 3063), so every
    // device has the same size. Strings are numbered in the order of the text calls: the 5 at 0x2B
    // reaches the "Unknown" set at 0x19, and a text call inserted before that one would shift it.
    auto device = structure_of(17, 0x54, handles.next());
    device.word(0x04, array)
        .word(0x06, 0xFFFE)
        .word(0x08, 64)
        .word(0x0A, 64)
        .word(0x0C, 16384)
        .byte(0x0E, 0x09)
        .text(0x10, numbered("DIMM ", 10 + slot))
        .text(0x11, numbered("BANK ", slot / 8))
        .byte(0x12, 0x1A)
        .word(0x13, 0x0080)
        .word(0x15, 3200)
        .text(0x17, "Zim Memory")
        .text(0x18, numbered("8A1B", 3000 + slot))
        .text(0x19, "Unknown")
        .text(0x1A, "ZM4D16G3200AA1")
        .byte(0x1B, 0x02)
        .word(0x20, 3200)
        .word(0x22, 1200)
        .word(0x24, 1200)
        .word(0x26, 1200)
        .byte(0x28, 0x03)
        .byte(0x2B, 5)  // the Firmware Version is "Unknown" too
        .word(0x2C, 0x2C80);
    out.push_back(std::move(device));
  }
}

TableSet large_table(std::size_t size, Filler filler, std::string name) {
  const Version v{3, 3};
  Handles handles;
  std::vector<Structure> tail;
  // The tail is built before the filler because its size must be known to keep room for it. Its
  // four structures therefore hold handles 0 to 3, although they end the table.
  identity_structures(tail, handles);
  tail.push_back(test::end_of_table(handles.next()));
  std::size_t tail_size = 0;
  for (const auto& s : tail) tail_size += structure_size(s);

  ByteVector table;
  table.reserve(size);
  std::vector<Structure> block;
  // The smallest padding structure: header, one byte of string, two zeros.
  constexpr std::size_t kMinimumPad = 4 + 1 + 2;
  while (true) {
    block.clear();
    switch (filler) {
      case Filler::Dense: other_structures(block, handles, v); break;
      case Filler::LongStrings: long_string_structures(block, handles); break;
      case Filler::MemoryDevices: memory_device_structures(block, handles); break;
    }
    std::size_t block_size = 0;
    for (const auto& s : block) block_size += structure_size(s);
    // Leaves the loop with the block that did not fit still in the vector, for the partial fill
    // below. Counting the minimum pad here ensures that the gap left over can always hold a
    // padding structure.
    if (table.size() + block_size + kMinimumPad + tail_size > size) break;
    for (const auto& s : block) append_structure(table, s);
  }
  // Whole structures of the last block while they fit, then one OEM
  // structure whose string fills the remainder exactly.
  for (const auto& s : block) {
    // Stops at the first structure that does not fit instead of trying smaller ones later, so the
    // order is kept. With LongStrings the block is a single structure, already known not to fit,
    // and nothing is added.
    if (table.size() + structure_size(s) + kMinimumPad + tail_size > size) break;
    append_structure(table, s);
  }
  // The subtraction is unsigned, so size must be at least the tail's size. The smallest size
  // table_set passes, 8 KiB, is well above it.
  const std::size_t pad = size - tail_size - table.size();
  if (pad >= kMinimumPad) {
    auto pad_structure = structure_of(0xDF, 0x04, handles.next());
    // For a gap of 100 bytes the string has 94 characters: 4 of header, 94 of text and 2 zeros
    // make 100.
    pad_structure.extra_text(std::string(pad - kMinimumPad + 1, 'Z'));
    append_structure(table, pad_structure);
  }
  for (const auto& s : tail) append_structure(table, s);

  TableSet set;
  set.name = std::move(name);
  set.table = std::move(table);
  // Reads the length from set.table, since the local table has been moved from.
  set.entry_point = entry_point_64(v, set.table.size());
  return set;
}

TableSet table_set(std::string_view name) {
  if (name == "small2") return small_table(EntryFormat::Smbios2);
  if (name == "small3") return small_table(EntryFormat::Smbios3);
  if (name.size() >= 2 && name.back() == 'k') {
    std::size_t kib = 0;
    const auto digits = name.substr(0, name.size() - 1);
    // The whole prefix must be digits, hence the test of end: "30xk" stops early and is refused.
    // "30k" gives 30 << 10 = 30720 bytes.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), kib);
    // Real tables run from 2 to about 30 KiB; below 8 KiB the identity
    // structures and the padding would leave no room for the filler.
    if (error == std::errc{} && end == digits.data() + digits.size() && kib >= 8 && kib < 1024) {
      return large_table(kib << 10, Filler::Dense, std::string{name});
    }
  }
  const Filler filler = name.ends_with("m-long")     ? Filler::LongStrings
                        : name.ends_with("m-memory") ? Filler::MemoryDevices
                                                     : Filler::Dense;
  if (filler != Filler::Dense || (name.size() >= 2 && name.back() == 'm')) {
    std::size_t mib = 0;
    // Cuts at the first m, because "1m-memory" has more of them. A bare "m-long" leaves no digits,
    // and from_chars reports an error.
    const auto digits = name.substr(0, name.find('m'));
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), mib);
    // The 64-bit entry point's limit is 32 bits wide.
    if (error == std::errc{} && end == digits.data() + digits.size() && mib > 0 && mib < 4096) {
      return large_table(mib << 20, filler, std::string{name});
    }
  }
  // The empty name is the only sign of failure, so callers must test it before using the set.
  return {};
}

}  // namespace zim::bench
