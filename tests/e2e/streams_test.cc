// The real executable with closed, broken and full standard streams.
#include <gtest/gtest.h>

#include "e2e/run_tool.h"
#include "e2e/sample_tables.h"

namespace zim::test {
namespace {

TEST(Streams, ClosedStandardOutputDiscardsTheOutput) {
  // The reopened descriptor also keeps the table files off descriptor 1.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-r"}, {"-V"}, {"--help"}}) {
    ZIM_RUN_TOOL(run, sound_tables(), RunSpec{.args = args, .out = Stream::Closed});
    EXPECT_EQ(run.err, "") << (args.empty() ? "" : args[0]);
    EXPECT_EQ(run.status, 0) << (args.empty() ? "" : args[0]);
  }
}

TEST(Streams, AFailedWriteToStandardOutputEndsWith101) {
  const std::vector<std::pair<Stream, std::string>> outputs{
      {Stream::BrokenPipe, "failed printing to stdout: Broken pipe (os error 32)\n"},
      {Stream::DevFull, "failed printing to stdout: No space left on device (os error 28)\n"},
  };
  for (const auto& [stream, notice] : outputs) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-u"}, {"-c"}, {"-r"}, {"-V"}, {"--help"}, {"bad"}}) {
      ZIM_RUN_TOOL(run, sound_tables(), RunSpec{.args = args, .out = stream});
      EXPECT_EQ(run.err, notice) << (args.empty() ? "serial" : args[0]);
      EXPECT_EQ(run.status, 101) << (args.empty() ? "serial" : args[0]);
    }
  }
}

TEST(Streams, StandardErrorThatCannotBeWritten) {
  // Closed: reopened on /dev/null, so log lines vanish and the run succeeds.
  ZIM_RUN_TOOL(closed, sound_tables(), RunSpec{.args = {"-v"}, .err = Stream::Closed});
  EXPECT_EQ(closed.out, std::string(kSerial) + "\n");
  EXPECT_EQ(closed.status, 0);
  // Full: neither the log line nor its fallback notice can be written.
  ZIM_RUN_TOOL(full, sound_tables(), RunSpec{.args = {"-v"}, .err = Stream::DevFull});
  EXPECT_EQ(full.out, "");
  EXPECT_EQ(full.status, 101);
  // Full, but nothing to log: the error report's own failure is ignored.
  Tables broken = sound_tables();
  broken.table.reset();
  ZIM_RUN_TOOL(report, broken, RunSpec{.err = Stream::DevFull});
  EXPECT_EQ(report.status, 1);
  ZIM_RUN_TOOL(quiet, sound_tables(), RunSpec{.err = Stream::DevFull});
  EXPECT_EQ(quiet.out, std::string(kSerial) + "\n");
  EXPECT_EQ(quiet.status, 0);
}

}  // namespace
}  // namespace zim::test
