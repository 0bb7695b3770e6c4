// Writes the bundled sample firmware tables of a made-up machine: an SMBIOS
// 3.4 entry point (smbios_entry_point) and a structure table (DMI) with BIOS,
// System, Baseboard, Enclosure and End-of-Table structures.
//
// Usage: zim-make-sample DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>

#include "support/table_builder.h"

namespace {

using zim::test::ByteVector;
using zim::test::structure_of;

ByteVector sample_table() {
  auto bios = structure_of(0, 0x1A, 0x0000);
  bios.text(0x04, "Example Corp")
      .text(0x05, "1.2.0")
      .word(0x06, 0xF000)  // segment
      .text(0x08, "03/14/2025")
      .byte(0x09, 0xFF)  // ROM size: see 18h
      .qword(0x0A, 0x3F8B'9880)  // characteristics
      .byte(0x12, 0x03)
      .byte(0x13, 0x0D)  // characteristics extension bytes
      .byte(0x14, 1)
      .byte(0x15, 2)  // BIOS 1.2
      .byte(0x16, 0xFF)
      .byte(0x17, 0xFF)  // no embedded controller firmware
      .word(0x18, 0x0010);  // extended ROM size: 16 MB

  auto system = structure_of(1, 0x1B, 0x0001);
  system.text(0x04, "Example Corp").text(0x05, "Example Workstation 5").text(0x06, "Rev A").text(0x07, "EXS-2025-0042");
  constexpr std::uint8_t kUuid[16] = {0x3F, 0x8A, 0x21, 0x5C, 0x9E, 0x04, 0x4B, 0x7D,
                                      0xA1, 0x62, 0x0C, 0xE9, 0x58, 0xB3, 0xF4, 0x17};  // as stored
  for (std::size_t i = 0; i < 16; ++i) system.byte(0x08 + i, kUuid[i]);
  system.byte(0x18, 0x06)  // wake-up: power switch
      .text(0x19, "EX-WS5-STD")
      .text(0x1A, "Workstation");

  auto baseboard = structure_of(2, 0x0F, 0x0002);
  baseboard.text(0x04, "Example Corp")
      .text(0x05, "EXB-500")
      .text(0x06, "1.0")
      .text(0x07, "EXB5-00917-A")
      .text(0x08, "Board Asset Tag")
      .byte(0x09, 0x09)  // hosting board, replaceable
      .text(0x0A, "Main Board")
      .word(0x0B, 0x0003)  // the chassis
      .byte(0x0D, 0x0A);   // motherboard; no contained objects

  auto enclosure = structure_of(3, 0x16, 0x0003);
  enclosure.text(0x04, "Example Corp")
      .byte(0x05, 0x03)  // desktop
      .text(0x06, "1.0")
      .text(0x07, "EXC-77810-Q")
      .text(0x08, "ASSET-00311")
      .byte(0x09, 0x03)  // boot-up, power supply and thermal state safe
      .byte(0x0A, 0x03)
      .byte(0x0B, 0x03)
      .byte(0x0C, 0x03)  // security: none
      .byte(0x12, 1)     // one power cord; no contained elements
      .text(0x15, "EX-CH-TOWER");

  return zim::test::table_bytes({bios, system, baseboard, enclosure, zim::test::end_of_table(0x0004)});
}

bool write_file(const std::string& path, const ByteVector& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "zim-make-sample: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zim-make-sample DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  const ByteVector table = sample_table();
  const ByteVector entry_point = zim::test::entry_point_bytes({.format = zim::EntryPointFormat::Smbios3,
                                                               .major = 3,
                                                               .minor = 4,
                                                               .limit = static_cast<std::uint32_t>(table.size()),
                                                               .table_address = 0x77A3'B000});
  return write_file(dir + "/DMI", table) && write_file(dir + "/smbios_entry_point", entry_point) ? 0 : 1;
}
