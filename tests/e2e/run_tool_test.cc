// The end-to-end harness itself, on stand-in programs: a program that hangs is killed at the deadline, and a run that cannot start is a failure, not a skip.
#include <gtest/gtest.h>

#include <chrono>

#include "e2e/run_tool.h"

namespace zim::test {
namespace {

TEST(Harness, ReportsAHangOrAFailedStartAsAFailure) {
  struct Case {
    const char* name;
    RunSpec spec;
    const char* error;  // part of the error text
  };
  const std::vector<Case> cases{
      // Both streams closed first, so that only the child's end can end the run.
      {"closes its streams and hangs",
       RunSpec{.args = {"-c", "exec >&- 2>&-; exec sleep 60"}, .argv0 = "sh", .program = "/bin/sh", .deadline_ms = 500},
       "did not end within 500 ms and was killed"},
      {"cannot be executed", RunSpec{.program = "/nonexistent/zim-test-program"}, "exec /nonexistent/zim-test-program"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const auto run = run_tool(Tables{}, c.spec);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(run) << c.name << ": ran to the end with status " << run->status;
    if (run.error().no_namespace && !namespace_required()) GTEST_SKIP() << run.error().text;
    EXPECT_FALSE(run.error().no_namespace) << c.name;
    EXPECT_NE(run.error().text.find(c.error), std::string::npos) << c.name << ": " << run.error().text;
    EXPECT_LT(took, std::chrono::seconds(10)) << c.name << ": the harness waited for the program past its deadline";
  }
}

}  // namespace
}  // namespace zim::test
