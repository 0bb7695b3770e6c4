#include "identity/machine_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/logger.h"
#include "support/table_builder.h"

namespace zim {
namespace {

const test::UuidBytes kUuid{0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56,
                            0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

FirmwareTables tables_of(const std::vector<test::TestStructure>& structures, std::uint8_t major) {
  const test::ByteVector bytes = test::table_bytes(structures);
  FirmwareTables tables{test::entry_point_info(major, 0, static_cast<std::uint32_t>(bytes.size())), {}};
  EXPECT_TRUE(tables.table.append(bytes));
  return tables;
}

std::string joined(const ReportLine& line) { return std::string(line[0]) + std::string(line[1]) + std::string(line[2]); }

std::vector<std::string> g_sunk;
void sink(const ReportLine& line) { g_sunk.push_back(joined(line)); }

// The sink is given the report's lines, in order, as the derivation completes
// them: all three, or the hid line alone when the UUID cannot be derived (a
// 2.0 table has none); the same lines as report_lines makes of the result.
TEST(MachineReport, TheSinkIsGivenTheLinesAsTheyAreDerived) {
  setup_logging(false);
  const std::vector<test::TestStructure> machine = {test::system_structure(1, {"SYS-1"}, 1, kUuid),
                                                    test::baseboard_structure(2, {"BRD-1"}, 1),
                                                    test::enclosure_structure(3, {"ENC-1"}, 1)};
  for (const std::uint8_t major : {std::uint8_t{3}, std::uint8_t{2}}) {
    g_sunk.clear();
    const FirmwareTables tables = tables_of(machine, major);
    const MachineReport report = derive_machine_report(tables, sink);
    const ReportLines lines = report_lines(report);
    std::vector<std::string> made;
    for (const ReportLine& line : lines.view()) made.push_back(joined(line));
    EXPECT_EQ(g_sunk, made) << "version " << int{major};
    EXPECT_EQ(g_sunk.size(), major == 3 ? 3u : 1u);
    EXPECT_EQ(g_sunk.front(), "hid = \"d5b5dd75b8c547b31a465f886adaa907\"");
  }
}

}  // namespace
}  // namespace zim
