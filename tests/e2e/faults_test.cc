// The real executable against damaged, unusable and outsized table files, and with a log line due while standard error is broken.
#include <gtest/gtest.h>
#include <sys/sysinfo.h>

#include "e2e/run_tool.h"
#include "e2e/sample_tables.h"

namespace zim::test {
namespace {

TEST(Faults, TableFilesThatHoldNothingOrCannotBeRead) {
  Tables empty_table = sound_tables();
  empty_table.table->bytes.clear();
  Tables entry_directory = sound_tables();
  entry_directory.entry_point = TableFile{{}, 0755, true};
  const std::string is_directory =
      "Error: Unable to read " + kEntryPath + "\n\nCaused by:\n    Is a directory (os error 21)\n";

  expect_runs({
      // An empty table holds no structure: the walks end at their first step.
      {"empty table, serial", empty_table, {}, "", "Error: DMI: missing base board\n", 1},
      {"empty table, uuid", empty_table, {"-u"}, "", "Error: DMI contains no system-uuid\n", 1},
      {"empty table, report", empty_table, {"-r"}, "hid = \"\"\n", "Error: DMI contains no system-uuid\n", 1},
      {"empty table, CPU count", empty_table, {"-c"}, cpu_count_text() + "\n", "", 0},
      {"entry-point file is a directory", entry_directory, {}, "", is_directory, 1},
      {"entry-point file is a directory, CPU count", entry_directory, {"-c"}, "", is_directory, 1},
  });
}

TEST(Faults, ATableFileThatOnlyRootMayReadStopsAnUnprivilegedRun) {
  if (!may_change_user()) GTEST_SKIP() << "needs root to run the tool as another user";
  // The entry point is readable, so the refusal comes from the table file.
  Tables tables = sound_tables();
  tables.table->mode = 0400;
  const std::string refused = "Error: Can't open " + kTablePath + "\n\nCaused by:\n    Permission denied (os error 13)\n";
  expect_runs({{"serial", tables, {}, "", refused, 1}, {"CPU count", tables, {"-c"}, "", refused, 1}},
            /*unprivileged=*/true);
}

TEST(Faults, ATableFileFarLargerThanItsLimitIsReadWholeAndWalkedOnlyWithinTheLimit) {
  // A version-2 table has no End-of-Table stop, so only the limit keeps the
  // walk from the decoys behind it: Baseboard and System structures with
  // other serial numbers and UUIDs, which would change every result line and
  // add "Extracted" lines.
  constexpr std::size_t kFileSize = std::size_t{256} << 20;
  Tables tables = sound_tables(2, 8);
  ByteVector& bytes = tables.table->bytes;
  const UuidBytes other_uuid{0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88,
                             0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
  const ByteVector decoy = table_bytes({baseboard_structure(0x0F00, {"DECOY-B"}, 1),
                                        system_structure(0x0F01, {"D", "E", "C", "DECOY-S"}, 4, other_uuid)});
  bytes.reserve(kFileSize);
  while (bytes.size() + decoy.size() <= kFileSize) bytes.insert(bytes.end(), decoy.begin(), decoy.end());
  bytes.resize(kFileSize, 'Z');

  ZIM_RUN_TOOL(run, tables, RunSpec{.args = {"-r", "-v"}});
  EXPECT_EQ(run.out, "hid = \"" + std::string(kSerial) + "\"\nsystem_uuid = \"" + kUuid + "\"\nPROC = " + cpu_count_text() + "\n");
  const std::string log = "[DEBUG][zim_serial] Read 31 bytes from " + kEntryPath + "\n[DEBUG][zim_serial] Read " +
                          std::to_string(kFileSize) + " bytes from " + kTablePath +
                          "\n"
                          "[DEBUG][zim_serial] Extracted system information\n"
                          "[DEBUG][zim_serial] Extracted baseboard information\n"
                          "[DEBUG][zim_serial] Extracted enclosure information\n";
  // Only the head is compared, so that a walk past the limit, which logs a
  // line per decoy, fails quickly.
  EXPECT_EQ(run.err.substr(0, log.size() + 200), log);
  EXPECT_EQ(run.status, 0);
}

TEST(Faults, AnErrorLineDueWhileStandardErrorIsBroken) {
  const Tables damaged = damaged_tables();

  struct BrokenCase {
    const char* name;
    std::vector<std::string> args;
    Stream err;
    std::string out;
    int status;
  };
  const std::vector<BrokenCase> cases{
      // Closed: reopened on /dev/null, so the line vanishes and the run succeeds.
      {"closed, serial", {}, Stream::Closed, std::string(kSerial) + "\n", 0},
      // Full: neither the line nor the logger's fallback notice can be written,
      // and the run stops before its first line of output.
      {"full, serial", {}, Stream::DevFull, "", 101},
      {"full, report", {"-r"}, Stream::DevFull, "", 101},
      // The UUID walk logs nothing, so a full standard error does not matter.
      {"full, uuid", {"-u"}, Stream::DevFull, std::string(kUuid) + "\n", 0},
  };
  for (const auto& c : cases) {
    ZIM_RUN_TOOL(run, damaged, RunSpec{.args = c.args, .err = c.err});
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
  }
}

}  // namespace
}  // namespace zim::test
