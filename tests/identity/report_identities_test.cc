#include "identity/report_identities.h"

#include <gtest/gtest.h>

#include "log/logger.h"
#include "support/stderr_capture.h"
#include "support/table_builder.h"

namespace zim {
namespace {

using test::TestStructure;

test::UuidBytes filled(std::uint8_t value) {
  test::UuidBytes uuid;
  uuid.fill(value);
  return uuid;
}

const TestStructure kSystemA = test::system_structure(0x10, {"M", "P", "V", "SYS-A"}, 4, filled(0xA));
const TestStructure kSystemB = test::system_structure(0x11, {"SYS-B"}, 1, filled(0xB));
const TestStructure kBoard = test::baseboard_structure(0x20, {"BOARD"}, 1);
const TestStructure kEnclosure = test::enclosure_structure(0x30, {"ENC"}, 1);
// A Processor structure whose socket names a string it does not hold.
const TestStructure kBadProcessor{4, 0x40, test::fields_of(0x1A, {{0x04, 3}}), {"x"}, {}, {}};

struct Read {
  std::string serial;  // the three serials joined by '|', or the error text
  std::vector<SystemUuid> uuids;
  std::string log;
  bool operator==(const Read&) const = default;
};

std::string serial_of(const std::expected<HardwareDescriptors, ToolError>& read) {
  return read ? read->baseboard + "|" + read->system + "|" + read->enclosure : read.error().text;
}

// The report's one walk gives what the serial's and the UUIDs' walks give,
// logs included, the serial's reading stopping at the first error and the
// UUIDs' going on past it.
TEST(ReportIdentities, OneWalkGivesWhatTheTwoWalksGive) {
  struct Case {
    const char* name;
    test::ByteVector table;
    std::string serial;
    std::size_t uuids;
  };
  const test::ByteVector cut_short{3, 0x30, 0x00, 0x01};  // a length that runs past the table
  const std::vector<Case> cases{
      {"whole", test::table_bytes({kSystemA, kBoard, kEnclosure, kSystemB}), "BOARD|SYS-B|ENC", 2},
      {"an error before the enclosure", test::table_bytes({kSystemA, kBoard, kBadProcessor, kEnclosure, kSystemB}),
       "DMI: missing chassis/enclosure", 2},
      {"a framing error", [&] {
         test::ByteVector table = test::table_bytes({kSystemA, kBoard, kEnclosure});
         table.insert(table.end(), cut_short.begin(), cut_short.end());
         return table;
       }(), "BOARD|SYS-A|ENC", 1},
  };
  setup_logging(true);
  for (const Case& c : cases) {
    const EntryPointInfo ep = test::entry_point_info(3, 0, static_cast<std::uint32_t>(c.table.size()));
    Read one;
    {
      test::StderrCapture capture;
      ReportIdentities identities = read_report_identities(ep, c.table);
      one = {serial_of(identities.descriptors), std::move(identities.uuids), capture.text()};
    }
    Read two;
    {
      test::StderrCapture capture;
      const auto descriptors = read_hardware_descriptors(ep, c.table);
      two = {serial_of(descriptors), collect_system_uuids(ep, c.table), capture.text()};
    }
    EXPECT_EQ(one, two) << c.name;
    EXPECT_EQ(one.serial, c.serial) << c.name;
    EXPECT_EQ(one.uuids.size(), c.uuids) << c.name;
  }
  setup_logging(false);
}

}  // namespace
}  // namespace zim
