/*
 * Checks the form of a log line, which levels are written, and that dropped records are not
 * formatted. The level set by setup_logging outlasts the call, so each test that logs sets it
 * first, then redirects standard error to read what was written.
 */
#include "log/logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/stream_capture.h"

namespace zim {

// Counts how often a message part is formatted.
struct CountingPart {
  int* formatted;
};
// The log finds this overload through the namespace of CountingPart, by argument-dependent lookup.
// The part arrives as const, so the count goes through its pointer to the test's own variable.
void append_text(std::string& out, const CountingPart& part) {
  ++*part.formatted;
  out += "counted";
}

namespace {

// The line of every level, as the log writes it.
TEST(LogLine, IsLevelTargetAndMessage) {
  EXPECT_EQ(format_log_line(Level::Debug, "Extracted system information"),
            "[DEBUG][zim_serial] Extracted system information");
  const std::pair<Level, const char*> lines[] = {{Level::Error, "[ERROR][zim_serial] m"},
                                                 {Level::Warn, "[WARN][zim_serial] m"},
                                                 {Level::Info, "[INFO][zim_serial] m"},
                                                 {Level::Trace, "[TRACE][zim_serial] m"}};
  for (const auto& [level, line] : lines) EXPECT_EQ(format_log_line(level, "m"), line);
}

TEST(Logger, DefaultLevelWritesErrorsAndDropsDebugUnformatted) {
  setup_logging(false);
  int formatted = 0;
  test::StreamCapture capture{STDERR_FILENO};
  log(Level::Debug, "not shown ", CountingPart{&formatted});
  log(Level::Error, "DMI structures reading error: ", 7u);
  EXPECT_EQ(capture.text(), "[ERROR][zim_serial] DMI structures reading error: 7\n");
  EXPECT_EQ(formatted, 0);
}

TEST(Logger, VerboseWritesDebugRecordsInOrder) {
  setup_logging(true);
  int formatted = 0;
  test::StreamCapture capture{STDERR_FILENO};
  log(Level::Debug, "Read ", std::size_t{31}, " bytes from ", "/p");
  log(Level::Debug, "part ", CountingPart{&formatted});
  log(Level::Trace, "never");
  EXPECT_EQ(capture.text(), "[DEBUG][zim_serial] Read 31 bytes from /p\n[DEBUG][zim_serial] part counted\n");
  EXPECT_EQ(formatted, 1);
}

// The body runs in a child process, so its redirected standard error does not reach other tests.
// Each write to /dev/full fails with ENOSPC. If log returned, the child would end with status 0
// and fail the test.
TEST(LoggerDeathTest, EndsWithStatus101WhenNeitherLineNorNoticeCanBeWritten) {
  EXPECT_EXIT(
      {
        setup_logging(false);
        const int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, STDERR_FILENO);
        log(Level::Error, "lost");
        ::_exit(0);
      },
      testing::ExitedWithCode(101), "");
}

}  // namespace
}  // namespace zim
