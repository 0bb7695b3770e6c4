/*
 * Calls run_mode in-process on firmware tables built in memory, and compares what it writes to
 * standard output and the error it returns with the expected texts. The sample structures go
 * through tables_of, which joins their bytes to an entry point of a chosen SMBIOS version, into a
 * list of cases that one loop works through. Each case has its own capture of standard output,
 * while logging is set up once, before the first run.
 */
#include "cli/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <vector>

#include "log/logger.h"
#include "support/stream_capture.h"
#include "support/table_builder.h"

namespace zim {
namespace {

const test::UuidBytes kUuid{0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56,
                            0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
// The bytes of kUuid in the order they are stored, as upper-case hex: the first field stays
// 78563412 and is not turned round to 12345678.
constexpr const char* kUuidText = "7856341234127856123456789ABCDEF0";
constexpr const char* kSerial = "d5b5dd75b8c547b31a465f886adaa907";  // MD5 of "BRD-1" "SYS-1" "ENC-1"

const test::TestStructure kSystem = test::system_structure(1, {"SYS-1"}, 1, kUuid);
const test::TestStructure kBoard = test::baseboard_structure(2, {"BRD-1"}, 1);
const test::TestStructure kEnclosure = test::enclosure_structure(3, {"ENC-1"}, 1);

// The entry point is given the table's exact byte count, so the two agree on where the table ends.
// The version is only declared there, so the same structures can also stand in a 2.0 table, which
// has no system UUID.
FirmwareTables tables_of(const std::vector<test::TestStructure>& structures, std::uint8_t major = 3,
                         std::uint8_t minor = 0) {
  const test::ByteVector bytes = test::table_bytes(structures);
  FirmwareTables tables{test::entry_point_info(major, minor, static_cast<std::uint32_t>(bytes.size())), {}};
  EXPECT_TRUE(tables.table.append(bytes));
  return tables;
}

struct ModeCase {
  const char* name;
  Mode mode;
  FirmwareTables tables;
  std::string out;
  std::string error;  // the ToolError's text, "" for success
};

// Each mode's lines on standard output, and the error it returns: the
// report's three lines with their quotes, its empty hid where the serial
// cannot be derived, and its lines up to a UUID that cannot.
TEST(RunMode, EachModesLinesAndError) {
  const std::string cpus = std::to_string(get_nprocs());
  const std::string report = "hid = \"" + std::string(kSerial) + "\"\nsystem_uuid = \"" + kUuidText + "\"\nPROC = " + cpus + "\n";
  std::vector<ModeCase> cases;
  cases.push_back({"serial", Mode::Serial, tables_of({kSystem, kBoard, kEnclosure}), std::string(kSerial) + "\n", ""});
  cases.push_back({"uuid", Mode::Uuid, tables_of({kSystem, kBoard, kEnclosure}), std::string(kUuidText) + "\n", ""});
  cases.push_back({"cpus", Mode::Cpus, tables_of({kSystem, kBoard, kEnclosure}), cpus + "\n", ""});
  cases.push_back({"cpus reads no structure", Mode::Cpus, tables_of({}), cpus + "\n", ""});
  cases.push_back({"report", Mode::Report, tables_of({kSystem, kBoard, kEnclosure}), report, ""});
  cases.push_back({"serial without enclosure", Mode::Serial, tables_of({kSystem, kBoard}), "",
                   "DMI: missing chassis/enclosure"});
  cases.push_back({"uuid of a 2.0 table", Mode::Uuid, tables_of({kSystem, kBoard, kEnclosure}, 2, 0), "",
                   "DMI contains no system-uuid"});
  // A missing enclosure leaves the report successful with an empty hid, while serial mode fails on
  // the same tables.
  cases.push_back({"report without enclosure", Mode::Report, tables_of({kSystem, kBoard}),
                   "hid = \"\"\nsystem_uuid = \"" + std::string(kUuidText) + "\"\nPROC = " + cpus + "\n", ""});
  cases.push_back({"report of a 2.0 table", Mode::Report, tables_of({kSystem, kBoard, kEnclosure}, 2, 0),
                   "hid = \"" + std::string(kSerial) + "\"\n", "DMI contains no system-uuid"});
  cases.push_back({"report of two systems without enclosure", Mode::Report, tables_of({kSystem, kBoard, kSystem}),
                   "hid = \"\"\n", "DMI contains multiple system-uuid's"});
  setup_logging(false);
  for (const ModeCase& c : cases) {
    test::StreamCapture capture{STDOUT_FILENO};
    const auto done = run_mode(c.mode, c.tables);
    // Taken before the first EXPECT, because gtest prints its failures to standard output as well.
    const std::string out = capture.text();
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_EQ(done ? std::string() : done.error().text, c.error) << c.name;
  }
}

}  // namespace
}  // namespace zim
