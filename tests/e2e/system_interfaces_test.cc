// The real executable against what the system hands it: CPUs offline, table files that arrive in pieces, a standard error whose first write fails.
#include <gtest/gtest.h>
#include <string>
#include <sys/sysinfo.h>
#include <vector>

#include "e2e/run_tool.h"
#include "e2e/sample_tables.h"

namespace zim::test {
namespace {

std::string report(const std::string& hid, const std::string& cpus) {
  return "hid = \"" + hid + "\"\nsystem_uuid = \"" + kUuid + "\"\nPROC = " + cpus + "\n";
}

// The count is the CPUs online, as the kernel lists them in
// /sys/devices/system/cpu/online, not those that could be there
// (/sys/devices/system/cpu/possible, what get_nprocs_conf counts): with CPUs
// offline the two differ.
TEST(SystemInterfaces, TheCpuCountIsOfTheCpusOnline) {
  const int possible = ::get_nprocs_conf();
  struct OnlineCase {
    std::string online;
    int count;
  };
  for (const OnlineCase& c : {OnlineCase{"0\n", 1}, OnlineCase{"0-1,3\n", 3}}) {
    if (c.count == possible) continue;  // it would not tell the calls apart
    const std::string count = std::to_string(c.count);
    ZIM_RUN_TOOL(cpus, sound_tables(), RunSpec{.args = {"-c"}, .cpus_online = c.online});
    EXPECT_EQ(cpus.out, count + "\n") << "online " << c.online << "possible " << possible;
    EXPECT_EQ(cpus.status, 0);
    ZIM_RUN_TOOL(full, sound_tables(), RunSpec{.args = {"-r"}, .cpus_online = c.online});
    EXPECT_EQ(full.out, report(kSerial, count)) << "online " << c.online << "possible " << possible;
    EXPECT_EQ(full.status, 0);
  }
}

// A table file that comes in pieces, as from a FIFO, each read returning
// only what has come so far, of unknown size, and longer than the first
// page: the sound structures come last, behind OEM structures, so that a
// table cut short loses them.
TEST(SystemInterfaces, TableFilesThatArriveInPieces) {
  std::vector<TestStructure> filler;
  for (std::uint16_t handle = 0x100; handle < 0x100 + 60; ++handle) {
    filler.push_back(structure_of(0x80, 0x40, handle).extra_text(std::string(100, static_cast<char>('A' + handle % 26))));
  }
  ByteVector structures = table_bytes(filler);
  const ByteVector sound = sound_structures();
  structures.insert(structures.end(), sound.begin(), sound.end());
  ASSERT_GT(structures.size(), 2 * 4096u);

  struct PieceCase {
    const char* name;
    std::optional<std::size_t> entry_piece, table_piece;
  };
  const std::vector<PieceCase> cases{
      {"pages, as sysfs hands them out", {}, 4096},
      {"odd pieces, the entry point too", 7, 1500},
  };
  for (const auto& c : cases) {
    Tables tables = tables_for(3, 4, structures);
    tables.entry_point->fifo_piece = c.entry_piece;
    tables.table->fifo_piece = c.table_piece;
    ZIM_RUN_TOOL(run, tables, RunSpec{.args = {"-v"}});
    EXPECT_EQ(run.out, std::string(kSerial) + "\n") << c.name;
    EXPECT_EQ(run.err, "[DEBUG][zim_serial] Read 24 bytes from " + kEntryPath + "\n[DEBUG][zim_serial] Read " +
                           std::to_string(structures.size()) + " bytes from " + kTablePath +
                           "\n"
                           "[DEBUG][zim_serial] Extracted system information\n"
                           "[DEBUG][zim_serial] Extracted baseboard information\n"
                           "[DEBUG][zim_serial] Extracted enclosure information\n")
        << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
  }
}

// A log line that cannot be written gives way to the logger's notice, and
// the run goes on to its result as if the line had been written.
TEST(SystemInterfaces, AFailedLogLineDoesNotEndTheRun) {
  const std::string reads = "[DEBUG][zim_serial] Read 24 bytes from " + kEntryPath;
  const std::string extracted =
      "[DEBUG][zim_serial] Extracted system information\n"
      "[DEBUG][zim_serial] Extracted baseboard information\n"
      "[DEBUG][zim_serial] Extracted enclosure information\n";
  std::string damage_line = kDamageLogged;
  damage_line.pop_back();
  const Tables sound = sound_tables();

  struct FallbackCase {
    const char* name;
    Tables tables;
    std::vector<std::string> args;
    std::string out;
    std::string lost;   // the line whose write failed, without its line feed
    std::string after;  // the lines written after the notice
  };
  const std::vector<FallbackCase> cases{
      {"damaged table, serial", damaged_tables(), {}, std::string(kSerial) + "\n", damage_line, ""},
      {"damaged table, report", damaged_tables(), {"-r"}, report(kSerial, cpu_count_text()), damage_line, ""},
      {"verbose, the first read's line", sound, {"-v"}, std::string(kSerial) + "\n", reads,
       "[DEBUG][zim_serial] Read " + std::to_string(sound.table->bytes.size()) + " bytes from " + kTablePath + "\n" +
           extracted},
  };
  for (const auto& c : cases) {
    ZIM_RUN_TOOL(run, c.tables, RunSpec{.args = c.args, .err = Stream::FirstWriteFails});
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
    // The notice has no line feed of its own; the record's rendering between
    // its parts is one line of the tool's choosing.
    const std::string head = "Error performing logging.\n\tattempted to log: " + c.lost + "\n\trecord: ";
    const std::string tail = "\n\tlogging error: Connection refused (os error 111)" + c.after;
    ASSERT_TRUE(run.err.starts_with(head)) << c.name << ":\n" << run.err;
    ASSERT_TRUE(run.err.ends_with(tail) && run.err.size() > head.size() + tail.size()) << c.name << ":\n" << run.err;
    const std::string record = run.err.substr(head.size(), run.err.size() - head.size() - tail.size());
    EXPECT_EQ(record.find('\n'), std::string::npos) << c.name << ": " << record;
  }
}

}  // namespace
}  // namespace zim::test
