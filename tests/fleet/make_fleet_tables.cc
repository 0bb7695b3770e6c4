// Writes the tables of the fleet test's made-up machines, each into a folder
// of its own (NAME/smbios_entry_point and NAME/DMI): two clones of one
// virtual machine, which kept the UUID and got serials of their own, and two
// boards of different machines that carry the same placeholder serials.
//
// Usage: zim-make-fleet-tables DIRECTORY
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/table_builder.h"

namespace {

using zim::test::ByteVector;
using zim::test::UuidBytes;

struct Machine {
  const char* name;
  const char* baseboard_serial;
  const char* system_serial;
  const char* enclosure_serial;
  UuidBytes uuid;
};

constexpr UuidBytes kCloneUuid = {0x6C, 0x0E, 0x21, 0x9A, 0x55, 0x0D, 0x4E, 0x1B,
                                  0x8C, 0x3F, 0x70, 0x12, 0xAB, 0xCD, 0xEF, 0x01};
// What the firmware of many boards leaves in every Serial Number field.
constexpr const char* kPlaceholder = "Default string";

constexpr Machine kMachines[] = {
    {"clone-a", "VM-BOARD", "VM-CLONE-0001", "VM-CHASSIS", kCloneUuid},
    {"clone-b", "VM-BOARD", "VM-CLONE-0002", "VM-CHASSIS", kCloneUuid},
    {"placeholder-a", kPlaceholder, kPlaceholder, kPlaceholder,
     {0x03, 0x00, 0x02, 0x00, 0x04, 0x00, 0x05, 0x00, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x00, 0x09}},
    {"placeholder-b", kPlaceholder, kPlaceholder, kPlaceholder,
     {0x03, 0x00, 0x02, 0x00, 0x04, 0x00, 0x05, 0x00, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x00, 0x0A}},
};

ByteVector machine_table(const Machine& machine) {
  return zim::test::table_bytes({
      zim::test::system_structure(0x0100, {"Example Corp", "Fleet Machine", "1.0", machine.system_serial}, 4,
                                  machine.uuid),
      zim::test::baseboard_structure(0x0200, {"Example Corp", "Fleet Board", "1.0", machine.baseboard_serial}, 4),
      zim::test::enclosure_structure(0x0300, {"Example Corp", "1.0", machine.enclosure_serial}, 3),
      zim::test::end_of_table(0x0400),
  });
}

bool write_file(const std::filesystem::path& path, const ByteVector& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "zim-make-fleet-tables: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zim-make-fleet-tables DIRECTORY\n");
    return 2;
  }
  for (const Machine& machine : kMachines) {
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / machine.name;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const ByteVector table = machine_table(machine);
    if (error || !write_file(dir / "DMI", table) ||
        !write_file(dir / "smbios_entry_point",
                    zim::test::smbios3_entry_point(3, 0, static_cast<std::uint32_t>(table.size())))) {
      if (error) std::fprintf(stderr, "zim-make-fleet-tables: cannot make %s\n", dir.c_str());
      return 1;
    }
  }
  return 0;
}
