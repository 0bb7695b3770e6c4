/*
 * Checks that pieces reach standard output in order, with a line feed added by write_stdout_line
 * but not by write_stdout, and that a failed write ends the process.
 */
#include "cli/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/stream_capture.h"

namespace zim {
namespace {

TEST(Output, ALineIsItsPiecesAndALineFeed) {
  test::StreamCapture capture{STDOUT_FILENO};
  write_stdout_line("hid = \"", "", "\"");
  write_stdout_line("0123456789abcdef0123456789abcdef");
  write_stdout("zim-serial 1.5.3 x\n");
  EXPECT_EQ(capture.text(), "hid = \"\"\n0123456789abcdef0123456789abcdef\nzim-serial 1.5.3 x\n");
}

// A write that fails ends the process with status 101 and says why on
// standard error.
TEST(OutputDeathTest, AFailedWriteEndsTheRunWith101) {
  // Runs inside the death test's child process, so the test program keeps its own standard output.
  // On Linux, writes to /dev/full fail with ENOSPC, number 28.
  const auto onto_a_full_disk = [] {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) ::dup2(full, STDOUT_FILENO);
  };
  EXPECT_EXIT((onto_a_full_disk(), write_stdout_line("PROC = ", "8")), testing::ExitedWithCode(101),
              "^failed printing to stdout: No space left on device \\(os error 28\\)\n$");
  EXPECT_EXIT((onto_a_full_disk(), write_stdout("zim-serial\n")), testing::ExitedWithCode(101),
              "^failed printing to stdout: No space left on device \\(os error 28\\)\n$");
}

}  // namespace
}  // namespace zim
