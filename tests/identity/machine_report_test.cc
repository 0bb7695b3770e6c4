#include "identity/machine_report.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/sysinfo.h>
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

// The sink is given the report's lines, in order, as the derivation completes
// them: all three, or the hid line alone when the UUID cannot be derived (a
// 2.0 table has none), or the hid line's empty quotes when the serial cannot.
TEST(MachineReport, TheSinkIsGivenTheLinesAsTheyAreDerived) {
  setup_logging(false);
  const test::TestStructure system = test::system_structure(1, {"SYS-1"}, 1, kUuid);
  const test::TestStructure board = test::baseboard_structure(2, {"BRD-1"}, 1);
  const test::TestStructure enclosure = test::enclosure_structure(3, {"ENC-1"}, 1);
  const std::string hid = "hid = \"d5b5dd75b8c547b31a465f886adaa907\"";
  const std::string uuid = "system_uuid = \"7856341234127856123456789ABCDEF0\"";
  const std::string proc = "PROC = " + std::to_string(get_nprocs());
  // A Processor structure whose socket names a string it does not hold.
  const test::TestStructure bad_processor{4, 0x40, test::fields_of(0x1A, {{0x04, 3}}), {"x"}, {}, {}};
  const struct {
    std::vector<test::TestStructure> structures;
    std::uint8_t major;
    std::vector<std::string> lines;
    std::string walk_error;  // returned, not only logged
  } cases[] = {
      {{system, board, enclosure}, 3, {hid, uuid, proc}, ""},
      {{system, board, enclosure}, 2, {hid}, ""},
      {{system, board}, 3, {"hid = \"\"", uuid, proc}, ""},
      {{system, board, enclosure, bad_processor}, 3, {hid, uuid, proc},
       "Structure Processor with handle 64 has invalid string index 3"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> sunk;
    const MachineReport report =
        derive_machine_report(tables_of(c.structures, c.major), [&](const ReportLine& line) { sunk.push_back(joined(line)); });
    EXPECT_EQ(sunk, c.lines) << "version " << int{c.major};
    EXPECT_EQ(report.uuid.has_value(), c.lines.size() == 3);
    EXPECT_EQ(report.walk_error ? report.walk_error->text() : "", c.walk_error);
    // What the hid was derived from is kept for the judging.
    EXPECT_EQ(report.serial_numbers.has_value(), report.serial.has_value());
    if (report.uuid) {
      EXPECT_EQ(format_system_uuid(report.uuid_bytes), report.uuid->view());
    }
  }
}

}  // namespace
}  // namespace zim
