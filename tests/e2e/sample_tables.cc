/*
 * Builds SMBIOS structures as bytes, sound or with one broken structure, and compares runs of the
 * tool with expected results. tables_for() is the last step for sound and damaged tables alike,
 * pairing the bytes with an entry point that states their size. damaged_tables() relies on
 * sound_structures() putting the End-of-Table last.
 */
#include "e2e/sample_tables.h"

#include <gtest/gtest.h>
#include <sys/sysinfo.h>

namespace zim::test {

ByteVector sound_structures(std::optional<std::uint8_t> enclosure_length) {
  const UuidBytes uuid{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  std::vector<TestStructure> structures{
      TestStructure{0, 0x0000, fields_of(0x18, {{0x04, 1}, {0x05, 2}, {0x08, 3}}), {"Example Corp", "1.2", "2026-01-01"}, {}, {}},
      system_structure(0x0001, {"Example Corp", "Model 7", "v1", "SYS-0002 "}, 4, uuid),
      baseboard_structure(0x0002, {"BRD-0001"}, 1, 15),
  };
  if (enclosure_length) structures.push_back(enclosure_structure(0x0003, {"ENC-0003"}, 1, *enclosure_length));
  structures.push_back(end_of_table());
  return table_bytes(structures);
}

Tables tables_for(std::uint8_t major, std::uint8_t minor, const ByteVector& structures) {
  const auto size = static_cast<std::uint32_t>(structures.size());
  // The older entry point takes a 16-bit size, so a table for a major version below 3 must stay
  // under 65536 bytes.
  ByteVector ep = major >= 3 ? smbios3_entry_point(major, minor, size)
                             : smbios2_entry_point(major, minor, static_cast<std::uint16_t>(size));
  return Tables{TableFile{std::move(ep)}, TableFile{structures}};
}

Tables damaged_tables(std::optional<std::uint8_t> enclosure_length) {
  ByteVector structures = sound_structures(enclosure_length);
  // Offset 0x04 names string 2 while "CPU" is the only string; handle 0x0400 is the 1024 in
  // kDamageLogged.
  const ByteVector bad = structure_bytes(TestStructure{4, 0x0400, fields_of(0x1A, {{0x04, 2}}), {"CPU"}, {}, {}});
  const std::size_t end_of_table_size = structure_size(end_of_table());
  structures.insert(structures.end() - static_cast<std::ptrdiff_t>(end_of_table_size), bad.begin(), bad.end());
  return tables_for(3, 4, structures);
}

std::string cpu_count_text() { return std::to_string(::get_nprocs()); }

void expect_runs(const std::vector<ExpectedRun>& cases, bool unprivileged) {
  for (const auto& c : cases) {
    // On a skip or a failed run the macro returns from this function, so the remaining cases do
    // not run.
    ZIM_RUN_TOOL(run, c.tables, RunSpec{.args = c.args, .unprivileged = unprivileged});
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
  }
}

}  // namespace zim::test
