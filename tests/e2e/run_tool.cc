#include "e2e/run_tool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace zim::test {
namespace {

constexpr int kTimeoutMs = 20000;

// A program that runs the tool under a checker (valgrind's memcheck) or an
// emulator (an arm64 tool on an x86-64 machine), given the tool's argv[0] and
// path as its first two arguments; none by default.
#ifdef ZIM_SERIAL_LAUNCHER
constexpr const char* kLauncher = ZIM_SERIAL_LAUNCHER;
#else
constexpr const char* kLauncher = "";
#endif

// In the child: reports why set-up failed on the report pipe and ends.
[[noreturn]] void fail_setup(int report_fd, const std::string& what) {
  const std::string text = what + ": " + std::strerror(errno);
  (void)!::write(report_fd, text.data(), text.size());
  ::_exit(127);
}

bool write_file(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

bool copy_file(const char* from, const char* to, mode_t mode) {
  const int in = ::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  bool ok = out >= 0;
  char buffer[65536];
  ssize_t n;
  while (ok && (n = ::read(in, buffer, sizeof buffer)) > 0) ok = ::write(out, buffer, static_cast<std::size_t>(n)) == n;
  ::close(in);
  if (out >= 0) ::close(out);
  return ok && ::chmod(to, mode) == 0;
}

void place_file(int report_fd, const char* path, const std::optional<TableFile>& file) {
  if (!file) return;
  if (file->is_directory) {
    if (::mkdir(path, 0755) != 0) fail_setup(report_fd, std::string("mkdir ") + path);
    return;
  }
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail_setup(report_fd, std::string("create ") + path);
  std::size_t done = 0;
  while (done < file->bytes.size()) {
    const ssize_t n = ::write(fd, file->bytes.data() + done, file->bytes.size() - done);
    if (n < 0) fail_setup(report_fd, std::string("write ") + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (::chmod(path, file->mode) != 0) fail_setup(report_fd, std::string("chmod ") + path);
}

// Everything between fork and exec.
[[noreturn]] void child(const Tables& tables, const RunSpec& spec, int report_fd, int out_fd, int err_fd) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) fail_setup(report_fd, "unshare(CLONE_NEWNS)");
  } else {
    if (spec.unprivileged) {
      errno = EPERM;
      fail_setup(report_fd, "an unprivileged run needs root");
    }
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) fail_setup(report_fd, "unshare(CLONE_NEWUSER|CLONE_NEWNS)");
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      fail_setup(report_fd, "user namespace id maps");
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail_setup(report_fd, "mount --make-rprivate /");
  if (::mount("zim-test", "/sys/firmware", "tmpfs", 0, "mode=0755") != 0) fail_setup(report_fd, "mount tmpfs on /sys/firmware");
  if (::mkdir("/sys/firmware/dmi", 0755) != 0 || ::mkdir("/sys/firmware/dmi/tables", 0755) != 0) {
    fail_setup(report_fd, "mkdir /sys/firmware/dmi/tables");
  }
  place_file(report_fd, "/sys/firmware/dmi/tables/smbios_entry_point", tables.entry_point);
  place_file(report_fd, "/sys/firmware/dmi/tables/DMI", tables.table);
  // The build tree may lie where user 65534 cannot enter (under /root, say):
  // an unprivileged run execs copies placed on the private tmpfs.
  std::string binary = ZIM_SERIAL_BINARY;
  std::string launcher = kLauncher;
  if (spec.unprivileged) {
    binary = "/sys/firmware/zim-test-bin";
    if (!copy_file(ZIM_SERIAL_BINARY, binary.c_str(), 0755)) fail_setup(report_fd, "copy " ZIM_SERIAL_BINARY);
    if (!launcher.empty()) {
      launcher = "/sys/firmware/zim-test-launcher";
      if (!copy_file(kLauncher, launcher.c_str(), 0755)) fail_setup(report_fd, std::string("copy ") + kLauncher);
    }
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
      fail_setup(report_fd, "drop to user 65534");
    }
  }

  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) fail_setup(report_fd, "open /dev/null");
  ::dup2(null_fd, STDIN_FILENO);
  ::dup2(out_fd, STDOUT_FILENO);
  ::dup2(err_fd, STDERR_FILENO);
  // Closed last, so that no descriptor opened here takes their place.
  if (spec.out == Stream::Closed) ::close(STDOUT_FILENO);
  if (spec.err == Stream::Closed) ::close(STDERR_FILENO);
  // The harness ignores nothing, but the test runner might: the tool must
  // start with the default disposition to show that it sets its own.
  ::signal(SIGPIPE, SIG_DFL);

  // With a launcher: LAUNCHER ARGV0 TOOL ARGUMENT...; the launcher passes
  // the argv[0] on where it can.
  std::vector<std::string> words{spec.argv0};
  if (!launcher.empty()) words = {launcher, spec.argv0, binary};
  words.insert(words.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string& program = launcher.empty() ? binary : launcher;
  ::execv(program.c_str(), argv.data());
  fail_setup(report_fd, "exec " + program);
}

// The descriptor the child gets for one stream, and the parent's reading end.
struct StreamEnds {
  int child_fd = -1;
  int read_fd = -1;
};

StreamEnds open_stream(Stream stream) {
  StreamEnds ends;
  if (stream == Stream::DevFull) {
    ends.child_fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    return ends;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return ends;
  ends.child_fd = fds[1];
  if (stream == Stream::BrokenPipe) {
    ::close(fds[0]);  // the reader is gone before the tool starts
  } else {
    ends.read_fd = fds[0];
  }
  return ends;
}

std::int64_t now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

bool namespace_required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0 && ::geteuid() == 0;
}

std::expected<RunResult, std::string> run_tool(const Tables& tables, const RunSpec& spec) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  StreamEnds out = open_stream(spec.out);
  StreamEnds err = open_stream(spec.err);

  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::close(report[0]);
    child(tables, spec, report[1], out.child_fd, err.child_fd);
  }
  ::close(report[1]);
  ::close(out.child_fd);
  ::close(err.child_fd);

  RunResult result;
  std::string setup_failure;
  struct Source {
    int fd;
    std::string* sink;
  };
  std::vector<Source> sources{{report[0], &setup_failure}};
  if (out.read_fd >= 0) sources.push_back({out.read_fd, &result.out});
  if (err.read_fd >= 0) sources.push_back({err.read_fd, &result.err});

  const std::int64_t deadline = now_ms() + kTimeoutMs;
  bool timed_out = false;
  while (!sources.empty()) {
    std::vector<pollfd> polls;
    for (const auto& s : sources) polls.push_back({s.fd, POLLIN, 0});
    const std::int64_t left = deadline - now_ms();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    if (::poll(polls.data(), polls.size(), static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (std::size_t i = polls.size(); i-- > 0;) {
      if (polls[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(polls[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sources[i].sink->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(polls[i].fd);
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (const auto& s : sources) ::close(s.fd);
  if (timed_out) ::kill(pid, SIGKILL);

  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (!setup_failure.empty()) return std::unexpected(setup_failure);
  if (timed_out) result.err += "\n[harness: the tool did not end within the time limit and was killed]";
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

}  // namespace zim::test
