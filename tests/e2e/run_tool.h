// Running the real zim-serial executable against table files placed at the real sysfs paths in a private mount namespace.
#pragma once

#include <cstddef>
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
  // A FIFO in the file's place, fed the bytes in pieces of this many bytes
  // (0: all at once), each once the tool has read the one before.
  std::optional<std::size_t> fifo_piece;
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
  // A UDP socket on the loopback interface whose first write fails with
  // ECONNREFUSED, the error that an earlier datagram to a port nobody held
  // left pending on it; the datagrams written after it are captured.
  FirstWriteFails,
};

struct RunSpec {
  std::vector<std::string> args;
  std::string argv0 = "zim-serial";
  Stream out = Stream::Capture;
  Stream err = Stream::Capture;
  bool unprivileged = false;  // run as user and group 65534 (needs root)
  // What /sys/devices/system/cpu/online says in the tool's namespace, the
  // kernel's own file unless given: "0" says one CPU is online.
  std::optional<std::string> cpus_online;
  // Another program in the tool's place, for tests of this harness itself.
  std::string program;
  // From the fork to the end of the program and of its output streams.
  int deadline_ms = 20000;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended it
};

// Why there is no result: the private mount namespace cannot be made on this
// machine (the tests skip, unless namespace_required()), or anything else
// went wrong, the program's missing its deadline included (the tests fail).
struct RunError {
  bool no_namespace = false;
  std::string text;
};

// Runs the tool. A program still running at the deadline is killed.
std::expected<RunResult, RunError> run_tool(const Tables& tables, const RunSpec& spec);

// Whether the tests must not skip for want of a namespace (CI runs as root).
bool namespace_required();

// Whether a run may change to user 65534, as an unprivileged run does: root
// of the machine, or of a user namespace that maps that user. Root of a
// namespace that maps itself alone (a cross build's tests enter one before
// the emulator starts) may not.
bool may_change_user();

// Moves the calling process into a private mount namespace, with / made
// private; a user other than root gets a user namespace too, in which it is
// root. Returns the step that failed, its reason left in errno, or nullptr.
const char* enter_private_mount_namespace();

}  // namespace zim::test

// Runs the tool into `result`, skipping the test where no namespace can be
// made (and failing instead where one is required), failing it on any other
// error.
#define ZIM_RUN_TOOL(result, tables, ...)                                                      \
  auto result##_outcome = ::zim::test::run_tool((tables), __VA_ARGS__);                        \
  if (!result##_outcome) {                                                                     \
    const ::zim::test::RunError& result##_error = result##_outcome.error();                    \
    if (!result##_error.no_namespace || ::zim::test::namespace_required()) {                   \
      FAIL() << result##_error.text;                                                           \
    }                                                                                          \
    GTEST_SKIP() << "no private mount namespace: " << result##_error.text;                     \
  }                                                                                            \
  const ::zim::test::RunResult& result = *result##_outcome
