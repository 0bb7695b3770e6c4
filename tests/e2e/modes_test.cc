// The real executable in each mode, with its texts and exit statuses.
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string_view>
#include <gtest/gtest.h>
#include <algorithm>
#include <sys/sysinfo.h>
#include <sys/wait.h>

#include "e2e/run_tool.h"
#include "e2e/sample_tables.h"

namespace zim::test {
namespace {



// The UUID and the CPU count are the same in every expected report here, so only the hid varies.
// An empty hid gives the report of tables from which no serial can be derived.
std::string report(const std::string& hid) {
  return "hid = \"" + hid + "\"\nsystem_uuid = \"" + kUuid + "\"\nPROC = " + cpu_count_text() + "\n";
}

struct ModeCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
};

// The expected texts are built once and hold for all three versions, which makes twelve runs:
// neither the entry point's format nor the version may change a result.
TEST(Modes, EachModeOnBothEntryPointFormats) {
  const std::vector<ModeCase> modes{
      {"serial", {}, std::string(kSerial) + "\n"},
      {"uuid", {"-u"}, std::string(kUuid) + "\n"},
      {"cpus", {"--cpus"}, cpu_count_text() + "\n"},
      {"report", {"--report"}, report(kSerial)},
  };
  // Version 3.4 has the 24-byte entry point and 2.8 the 31-byte one. 2.1 is the lowest version
  // that yields a UUID; under 2.0 the uuid and report modes fail, as a later test shows.
  for (const auto& [major, minor] : std::vector<std::pair<std::uint8_t, std::uint8_t>>{{3, 4}, {2, 8}, {2, 1}}) {
    for (const auto& mode : modes) {
      ZIM_RUN_TOOL(run, sound_tables(major, minor), RunSpec{.args = mode.args});
      EXPECT_EQ(run.out, mode.out) << mode.name << " on " << int{major} << "." << int{minor};
      EXPECT_EQ(run.err, "") << mode.name;
      EXPECT_EQ(run.status, 0) << mode.name;
    }
  }
}

// The Debug records of a verbose run on the sound tables: the two reads, and
// the structures the serial's walk meets.
std::string verbose_log(const Tables& tables, bool serial_walk) {
  // The 24 is fixed, so this text fits only tables with a version 3 entry point. The table's size
  // is taken from the tables passed in, which therefore have to be the ones the tool was run on.
  const std::string reads = "[DEBUG][zim_serial] Read 24 bytes from " + kEntryPath + "\n[DEBUG][zim_serial] Read " +
                            std::to_string(tables.table->bytes.size()) + " bytes from " + kTablePath + "\n";
  if (!serial_walk) return reads;
  return reads +
         "[DEBUG][zim_serial] Extracted system information\n"
         "[DEBUG][zim_serial] Extracted baseboard information\n"
         "[DEBUG][zim_serial] Extracted enclosure information\n";
}

TEST(Modes, VerboseTracesTheReadsAndTheStructuresMet) {
  const Tables tables = sound_tables();
  ZIM_RUN_TOOL(serial, tables, RunSpec{.args = {"-v"}});
  EXPECT_EQ(serial.out, std::string(kSerial) + "\n");
  EXPECT_EQ(serial.err, verbose_log(tables, true));
  // The CPU count uses no structure, yet -c is expected to log both reads: the files are read
  // whichever of these modes runs.
  for (const char* mode : {"-u", "-c"}) {
    ZIM_RUN_TOOL(run, tables, RunSpec{.args = {mode, "--verbose"}});
    EXPECT_EQ(run.err, verbose_log(tables, false)) << mode;
    EXPECT_EQ(run.status, 0);
  }
}

enum class Shown { Serial, Uuid, Cpus, Report, Version };

// Every pair and every triple of the five switches, with the mode that must
// run: -V before all, then -r, -u and -c; -v only adds the Debug records.
// Each runs with its switches in this order, short, and in the reverse
// order, long.
TEST(Modes, SwitchesTogetherRunTheModeFirstInPrecedence) {
  // Ten pairs and ten triples, each run in two forms, which makes forty runs. Case matters in the
  // letters: V is the version switch and v the verbose one.
  const std::vector<std::pair<std::string, Shown>> combinations{
      {"ru", Shown::Report},   {"rc", Shown::Report},   {"rV", Shown::Version},  {"rv", Shown::Report},
      {"uc", Shown::Uuid},     {"uV", Shown::Version},  {"uv", Shown::Uuid},     {"cV", Shown::Version},
      {"cv", Shown::Cpus},     {"Vv", Shown::Version},  {"ruc", Shown::Report},  {"ruV", Shown::Version},
      {"ruv", Shown::Report},  {"rcV", Shown::Version}, {"rcv", Shown::Report},  {"rVv", Shown::Version},
      {"ucV", Shown::Version}, {"ucv", Shown::Uuid},    {"uVv", Shown::Version}, {"cVv", Shown::Version},
  };
  const auto long_name = [](char c) -> std::string {
    switch (c) {
      case 'r': return "--report";
      case 'u': return "--uuid";
      case 'c': return "--cpus";
      case 'V': return "--version";
      default: return "--verbose";
    }
  };
  const Tables tables = sound_tables();
  const std::string version = "zim-serial " ZIM_SERIAL_VERSION " ";
  for (const auto& [switches, shown] : combinations) {
    std::vector<std::string> forward, backward;
    for (const char c : switches) forward.push_back(std::string("-") + c);
    // For "ruv" the forward arguments are -r -u -v and the backward ones --verbose --uuid
    // --report. A tool that let the first or the last switch win would fail one of the two forms.
    for (auto c = switches.rbegin(); c != switches.rend(); ++c) backward.push_back(long_name(*c));
    const bool verbose = switches.find('v') != std::string::npos;
    for (const bool reversed : {false, true}) {
      const std::vector<std::string>& args = reversed ? backward : forward;
      const std::string name = "-" + switches + (reversed ? ", reversed and long" : "");
      ZIM_RUN_TOOL(run, tables, RunSpec{.args = args});
      switch (shown) {
        case Shown::Version:
          // The 41 characters after the prefix are a 40-digit revision and the newline. Only the
          // length is checked here; the digits are compared with the commit in
          // VersionLineNeedsNoTablesAndNoRights.
          EXPECT_TRUE(run.out.starts_with(version) && run.out.size() == version.size() + 41) << name << ": " << run.out;
          break;
        case Shown::Report: EXPECT_EQ(run.out, report(kSerial)) << name; break;
        case Shown::Uuid: EXPECT_EQ(run.out, std::string(kUuid) + "\n") << name; break;
        case Shown::Cpus: EXPECT_EQ(run.out, cpu_count_text() + "\n") << name; break;
        case Shown::Serial: EXPECT_EQ(run.out, std::string(kSerial) + "\n") << name; break;
      }
      // -V ends the run without any Debug record, even beside -v. Among the other modes in the
      // table only the report walks for the serial, so it alone adds the "Extracted" lines to the
      // two reads.
      const bool logs = verbose && shown != Shown::Version;
      EXPECT_EQ(run.err, logs ? verbose_log(tables, shown == Shown::Report) : "") << name;
      EXPECT_EQ(run.status, 0) << name;
    }
  }
  // Short switches are never bundled: -ru is one argument, and refused.
  expect_runs({
      {"-ru", tables, {"-ru"}, "Unrecognized argument: -ru\n\n", "", 1},
      {"-ur", tables, {"-ur"}, "Unrecognized argument: -ur\n\n", "", 1},
  });
}

// The commit at the head of the source tree, or why git cannot name it.
std::expected<std::string, std::string> source_revision() {
  // Standard error is joined to the pipe so that git's own complaint lands in the text read below
  // and can be quoted in the returned error.
  std::FILE* git = ::popen("git -C '" ZIM_SOURCE_DIR "' rev-parse --verify HEAD 2>&1", "r");
  if (git == nullptr) return std::unexpected("cannot run git");
  std::string said;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, git) != nullptr) said += buffer;
  const int status = ::pclose(git);
  if (!said.empty() && said.back() == '\n') said.pop_back();
  // The newline has to be gone by now, as it would make a good answer 41 characters long. The
  // length is checked besides the status, so that a warning mixed into the output is not taken for
  // a commit.
  if (status != 0 || said.size() != 40) {
    // A git ended by a signal is given as 128 plus the signal's number, as shells do: signal 9
    // reads as status 137.
    return std::unexpected("git rev-parse HEAD in " ZIM_SOURCE_DIR " ended with status " +
                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ": " + said);
  }
  return said;
}

TEST(Modes, VersionLineNeedsNoTablesAndNoRights) {
  const std::string prefix = "zim-serial " ZIM_SERIAL_VERSION " ";
  std::vector<std::string> lines;
  for (const bool unprivileged : {false, true}) {
    // Passes over the second run only, instead of skipping the test, so that the line printed by
    // the first is still checked.
    if (unprivileged && !may_change_user()) continue;
    // Nothing to read at all; -V wins over every other switch and logs nothing.
    ZIM_RUN_TOOL(run, Tables{}, RunSpec{.args = {"-v", "-r", "-V", "-u"}, .unprivileged = unprivileged});
    // An ASSERT, because the iterators below step over the prefix and back from the end, which is
    // valid only once the length is known. The range between them is the 40 digits without the
    // newline.
    ASSERT_EQ(run.out.size(), prefix.size() + 41) << run.out;
    EXPECT_TRUE(run.out.starts_with(prefix) && run.out.ends_with("\n")) << run.out;
    EXPECT_TRUE(std::all_of(run.out.begin() + static_cast<std::ptrdiff_t>(prefix.size()), run.out.end() - 1,
                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    lines.push_back(run.out);
  }
  // The revision is the commit the tool was built from, where git can say.
  const auto revision = source_revision();
  if (!revision) {
    const char* ci = std::getenv("CI");
    // FAIL returns from the test, so the skip below is reached only where CI is not "true". On a
    // CI machine a revision that cannot be checked is a failure, as a skip could go unnoticed
    // there. The checks on the line's form have been made by then in either case.
    if (ci != nullptr && std::string_view(ci) == "true") FAIL() << "the revision cannot be checked: " << revision.error();
    GTEST_SKIP() << "revision not checked: " << revision.error();
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(line, prefix + *revision + "\n") << "built before the last commit? rebuild, then test";
  }
}

// Help runs without tables, and the usage names the program by the last part of argv[0], here
// fleet-id. Switches may stand before help but not after it: "-v help" prints the usage, "--help
// -v" is refused. The refusals go to standard output too, with status 1.
TEST(Modes, HelpAndUsageGoToStandardOutput) {
  ZIM_RUN_TOOL(help, Tables{}, RunSpec{.args = {"-v", "help"}, .argv0 = "/usr/local/bin/fleet-id"});
  EXPECT_TRUE(help.out.starts_with("Usage: fleet-id [-v] [-u] [-r] [-c] [-V]\n\nCalculates")) << help.out;
  EXPECT_TRUE(help.out.ends_with("  --help            display usage information\n\n")) << help.out;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.status, 0);

  ZIM_RUN_TOOL(unknown, sound_tables(), RunSpec{.args = {"foo"}});
  EXPECT_EQ(unknown.out, "Unrecognized argument: foo\n\n");
  EXPECT_EQ(unknown.status, 1);
  ZIM_RUN_TOOL(trailing, sound_tables(), RunSpec{.args = {"--help", "-v"}});
  EXPECT_EQ(trailing.out, "Trailing arguments are not allowed after `help`.\n");
  EXPECT_EQ(trailing.err, "");
  EXPECT_EQ(trailing.status, 1);
}

// Each set of tables is a copy of the sound ones with one thing wrong, so that a case can fail for
// that reason alone.
TEST(Modes, FailuresAreReportedOnceWithTheirStatus) {
  const std::string missing_entry = "Error: Can't open " + kEntryPath + "\n\nCaused by:\n    No such file or directory (os error 2)\n";
  Tables no_entry = sound_tables();
  no_entry.entry_point.reset();
  Tables no_table = sound_tables();
  no_table.table.reset();
  Tables table_directory = sound_tables();
  // A directory can be opened for reading and fails only at the first read, so the message
  // expected is "Unable to read" and not "Can't open".
  table_directory.table = TableFile{{}, 0755, true};
  Tables empty_entry = sound_tables();
  empty_entry.entry_point->bytes.clear();
  empty_entry.table.reset();  // never opened: the entry point fails first
  const Tables no_enclosure = tables_for(3, 4, sound_structures(std::nullopt));
  const Tables version_20 = sound_tables(2, 0);

  // Two pairs of cases show how the report differs from the single modes. Without an enclosure,
  // serial ends with status 1 but the report with 0 and an empty hid. In a 2.0 table both uuid and
  // report fail, but the report has already printed its hid line.
  const std::vector<ExpectedRun> cases{
      {"no entry-point file", no_entry, {}, "", missing_entry, 1},
      {"no entry-point file, CPU count", no_entry, {"-c"}, "", missing_entry, 1},
      {"no table file", no_table, {"-u"}, "",
       "Error: Can't open " + kTablePath + "\n\nCaused by:\n    No such file or directory (os error 2)\n", 1},
      {"table file is a directory", table_directory, {}, "",
       "Error: Unable to read " + kTablePath + "\n\nCaused by:\n    Is a directory (os error 21)\n", 1},
      {"empty entry-point file", empty_entry, {"-r"}, "",
       "Error: Unable to find a SMBIOS entry point: Input did not contain a valid SMBIOS entry point\n", 1},
      {"serial without enclosure", no_enclosure, {}, "", "Error: DMI: missing chassis/enclosure\n", 1},
      {"report without enclosure", no_enclosure, {"-r"}, report(""), "", 0},
      {"uuid of a 2.0 table", version_20, {"-u"}, "", "Error: DMI contains no system-uuid\n", 1},
      {"report of a 2.0 table keeps its hid line", version_20, {"-r"}, "hid = \"" + std::string(kSerial) + "\"\n",
       "Error: DMI contains no system-uuid\n", 1},
  };
  expect_runs(cases);
}

// Both files are closed to the user, and the error names the entry point because that file is
// opened first.
TEST(Modes, AnUnprivilegedUserIsRefusedTheTables) {
  if (!may_change_user()) GTEST_SKIP() << "needs root to run the tool as another user";
  Tables tables = sound_tables();
  tables.entry_point->mode = 0400;
  tables.table->mode = 0400;
  ZIM_RUN_TOOL(run, tables, RunSpec{.unprivileged = true});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: Can't open " + kEntryPath + "\n\nCaused by:\n    Permission denied (os error 13)\n");
  EXPECT_EQ(run.status, 1);
}

// The damage keeps neither the serial nor the UUID from being derived, so each run still succeeds.
// The report needs both values, and the exact comparison of standard error shows that the damage
// is logged for the serial alone and not a second time for the UUID.
TEST(Modes, ADamagedTableIsLoggedOncePerSerialWalk) {
  const Tables tables = damaged_tables();
  const std::string logged = kDamageLogged;
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-r"}}) {
    ZIM_RUN_TOOL(run, tables, RunSpec{.args = args});
    EXPECT_EQ(run.out, args.empty() ? std::string(kSerial) + "\n" : report(kSerial));
    EXPECT_EQ(run.err, logged);
    EXPECT_EQ(run.status, 0);
  }
  ZIM_RUN_TOOL(uuid, tables, RunSpec{.args = {"-u"}});
  EXPECT_EQ(uuid.err, "") << "the UUID walk passes over errors silently";
}

// An Enclosure written to the 2.6 layout (21 bytes, no room for the SKU
// Number) in a 2.7 table fails its structure: the serial is not derived, the
// UUID still is. The same bytes in a 2.6 table are sound.
TEST(Modes, AnEnclosureWithoutRoomForItsSkuNumber) {
  const Tables short_27 = tables_for(2, 7, sound_structures(21));
  // The offset counts from behind the structure's 4-byte header: 17 + 4 = 21, one past the last
  // byte, 20, of a 21-byte Enclosure. The 22-byte one in the last case has that byte and passes.
  const std::string logged =
      "[ERROR][zim_serial] DMI structures reading error: Structure at offset 17 with length 1 extends beyond SMBIOS\n";
  expect_runs({
      {"serial", short_27, {}, "", logged + "Error: DMI: missing chassis/enclosure\n", 1},
      {"report", short_27, {"-r"}, report(""), logged, 0},
      {"uuid", short_27, {"-u"}, std::string(kUuid) + "\n", "", 0},
      {"serial of the same bytes under 2.6", tables_for(2, 6, sound_structures(21)), {}, std::string(kSerial) + "\n", "", 0},
      {"serial of a 22-byte enclosure under 2.7", tables_for(2, 7, sound_structures(22)), {}, std::string(kSerial) + "\n", "", 0},
  });
}

}  // namespace
}  // namespace zim::test
