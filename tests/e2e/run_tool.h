// Running the real zim-serial executable against table files placed at the real sysfs paths in a private mount namespace.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zim::test {

// One of the two files under /sys/firmware/dmi/tables/.
struct TableFile {
  std::vector<std::uint8_t> bytes;
  mode_t mode = 0444;
  bool is_directory = false;  // a directory in the file's place
};

// An absent file is not created.
struct Tables {
  std::optional<TableFile> entry_point;
  std::optional<TableFile> table;
};

// How one of the tool's output streams is set up.
enum class Stream {
  Capture,     // a pipe read to its end
  Closed,      // the descriptor closed before exec
  BrokenPipe,  // a pipe whose reading end is already closed
  DevFull,     // /dev/full: every write fails with ENOSPC
};

struct RunSpec {
  std::vector<std::string> args;
  std::string argv0 = "zim-serial";
  Stream out = Stream::Capture;
  Stream err = Stream::Capture;
  bool unprivileged = false;  // run as user and group 65534 (needs root)
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended it (a hang is killed)
};

// Runs the tool. The error says why the private namespace or the files could
// not be set up.
std::expected<RunResult, std::string> run_tool(const Tables& tables, const RunSpec& spec);

// Whether the tests must not skip for want of a namespace (CI runs as root).
bool namespace_required();

}  // namespace zim::test

// Runs the tool into `result`, skipping the test where no namespace can be
// made (and failing instead where one is required).
#define ZIM_RUN_TOOL(result, tables, ...)                                          \
  auto result##_outcome = ::zim::test::run_tool((tables), __VA_ARGS__);            \
  if (!result##_outcome) {                                                         \
    if (::zim::test::namespace_required()) FAIL() << result##_outcome.error();    \
    GTEST_SKIP() << "no private mount namespace: " << result##_outcome.error();   \
  }                                                                                \
  const ::zim::test::RunResult& result = *result##_outcome
