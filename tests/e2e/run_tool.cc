#include "e2e/run_tool.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "support/fifo_feeder.h"

namespace zim::test {
namespace {

// A program that runs the tool under a checker (valgrind's memcheck) or an
// emulator (an arm64 tool on an x86-64 machine), given the tool's argv[0] and
// path as its first two arguments; none by default.
#ifdef ZIM_SERIAL_LAUNCHER
constexpr const char* kLauncher = ZIM_SERIAL_LAUNCHER;
#else
constexpr const char* kLauncher = "";
#endif

// The first byte of the child's report: whether the private namespace could
// not be made, or a later step failed.
constexpr char kNoNamespace = 'N';
constexpr char kSetupFailed = 'S';

// In the child: reports why set-up failed on the report pipe and ends.
[[noreturn]] void report_and_exit(int report_fd, char kind, const std::string& what) {
  const std::string text = kind + what + ": " + std::strerror(errno);
  (void)!::write(report_fd, text.data(), text.size());
  ::_exit(127);
}
[[noreturn]] void fail_namespace(int report_fd, const std::string& what) { report_and_exit(report_fd, kNoNamespace, what); }
[[noreturn]] void fail_setup(int report_fd, const std::string& what) { report_and_exit(report_fd, kSetupFailed, what); }

// A failure of the harness itself, with the system's reason.
RunError os_failure(const std::string& what) { return RunError{false, what + ": " + std::strerror(errno)}; }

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

void place_file(int report_fd, const char* path, const std::optional<TableFile>& file, int deadline_ms) {
  if (!file) return;
  if (file->is_directory) {
    if (::mkdir(path, 0755) != 0) fail_setup(report_fd, std::string("mkdir ") + path);
    return;
  }
  if (file->fifo_piece) {
    if (::mkfifo(path, 0600) != 0 || ::chmod(path, file->mode) != 0) fail_setup(report_fd, std::string("mkfifo ") + path);
    const pid_t feeder = ::fork();
    if (feeder < 0) fail_setup(report_fd, std::string("fork the feeder of ") + path);
    if (feeder == 0) {
      // It holds none of the harness's descriptors, so that the streams end
      // with the tool, and it gives up by the run's deadline.
      ::close_range(0, ~0U, 0);
      ::_exit(feed_fifo(path, file->bytes, *file->fifo_piece, deadline_ms) ? 0 : 1);
    }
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
  if (spec.unprivileged && !may_change_user()) {
    errno = EPERM;
    fail_namespace(report_fd, "an unprivileged run needs root");
  }
  if (const char* failed = enter_private_mount_namespace()) fail_namespace(report_fd, failed);
  if (::mount("zim-test", "/sys/firmware", "tmpfs", 0, "mode=0755") != 0) fail_namespace(report_fd, "mount tmpfs on /sys/firmware");
  if (::mkdir("/sys/firmware/dmi", 0755) != 0 || ::mkdir("/sys/firmware/dmi/tables", 0755) != 0) {
    fail_setup(report_fd, "mkdir /sys/firmware/dmi/tables");
  }
  place_file(report_fd, "/sys/firmware/dmi/tables/smbios_entry_point", tables.entry_point, spec.deadline_ms);
  place_file(report_fd, "/sys/firmware/dmi/tables/DMI", tables.table, spec.deadline_ms);
  if (spec.cpus_online) {
    // A file of the private tmpfs over the kernel's, in this namespace only.
    const char* online = "/sys/devices/system/cpu/online";
    const char* stand_in = "/sys/firmware/zim-test-cpus-online";
    place_file(report_fd, stand_in, TableFile{{spec.cpus_online->begin(), spec.cpus_online->end()}}, spec.deadline_ms);
    if (::mount(stand_in, online, nullptr, MS_BIND, nullptr) != 0) fail_setup(report_fd, std::string("mount over ") + online);
  }
  // A stand-in program runs as it is, without the launcher.
  std::string binary = spec.program.empty() ? ZIM_SERIAL_BINARY : spec.program;
  std::string launcher = spec.program.empty() ? kLauncher : "";
  // The build tree may lie where user 65534 cannot enter (under /root, say):
  // an unprivileged run execs copies placed on the private tmpfs.
  if (spec.unprivileged && spec.program.empty()) {
    binary = "/sys/firmware/zim-test-bin";
    if (!copy_file(ZIM_SERIAL_BINARY, binary.c_str(), 0755)) fail_setup(report_fd, "copy " ZIM_SERIAL_BINARY);
    if (!launcher.empty()) {
      launcher = "/sys/firmware/zim-test-launcher";
      if (!copy_file(kLauncher, launcher.c_str(), 0755)) fail_setup(report_fd, std::string("copy ") + kLauncher);
    }
  }
  if (spec.unprivileged && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
    fail_setup(report_fd, "drop to user 65534");
  }

  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) fail_setup(report_fd, "open /dev/null");
  if (::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0) {
    fail_setup(report_fd, "dup2 onto the standard streams");
  }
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
  bool datagrams = false;  // a socket, which has no end of stream
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A datagram to a loopback port that no socket holds brings back an ICMP
// port unreachable, which leaves ECONNREFUSED pending on the sender until a
// write reports it; the writes after that one go through, to a socket that
// has been bound to the port meanwhile.
std::expected<StreamEnds, RunError> first_write_fails() {
  for (int attempt = 0;; ++attempt) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* name = reinterpret_cast<sockaddr*>(&address);
    // A free port: bound, and let go.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool free_port = probe >= 0 && ::bind(probe, name, size) == 0 && ::getsockname(probe, name, &size) == 0;
    if (probe >= 0) ::close(probe);
    if (!free_port) return std::unexpected(os_failure("a UDP port on 127.0.0.1"));
    StreamEnds ends{.datagrams = true};
    ends.child_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    pollfd refused{ends.child_fd, 0, 0};
    const bool sent = ends.child_fd >= 0 && ::connect(ends.child_fd, name, size) == 0 && ::write(ends.child_fd, "?", 1) == 1;
    if (sent && ::poll(&refused, 1, 5000) == 0) errno = ETIMEDOUT;
    if (!sent || (refused.revents & POLLERR) == 0) {
      const RunError error = os_failure("no error came back from a UDP port on 127.0.0.1 that nothing holds");
      close_fd(ends.child_fd);
      return std::unexpected(error);
    }
    ends.read_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (ends.read_fd >= 0 && ::bind(ends.read_fd, name, size) == 0) return ends;
    // Taken by another program in the meantime: try another port.
    const RunError error = os_failure("bind a UDP socket on 127.0.0.1");
    close_fd(ends.read_fd);
    close_fd(ends.child_fd);
    if (attempt == 3) return std::unexpected(error);
  }
}

std::expected<StreamEnds, RunError> open_stream(Stream stream) {
  if (stream == Stream::FirstWriteFails) return first_write_fails();
  StreamEnds ends;
  if (stream == Stream::DevFull) {
    ends.child_fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (ends.child_fd < 0) return std::unexpected(os_failure("open /dev/full"));
    return ends;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_failure("pipe2"));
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

const char* enter_private_mount_namespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return "unshare(CLONE_NEWNS)";
  } else {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "unshare(CLONE_NEWUSER|CLONE_NEWNS)";
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "user namespace id maps";
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mount --make-rprivate /";
  return nullptr;
}

bool may_change_user() {
  if (::geteuid() != 0) return false;
  // Each line of uid_map: the first id inside, the first outside, the count.
  std::FILE* map = std::fopen("/proc/self/uid_map", "re");
  if (map == nullptr) return false;
  unsigned long inside = 0, outside = 0, count = 0;
  bool mapped = false;
  while (!mapped && std::fscanf(map, "%lu %lu %lu", &inside, &outside, &count) == 3) {
    mapped = inside <= 65534 && 65534 - inside < count;
  }
  std::fclose(map);
  return mapped;
}

bool namespace_required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0 && ::geteuid() == 0;
}

std::expected<RunResult, RunError> run_tool(const Tables& tables, const RunSpec& spec) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(os_failure("pipe2"));
  auto out = open_stream(spec.out);
  auto err = out ? open_stream(spec.err) : std::expected<StreamEnds, RunError>{};
  if (!out || !err) {
    for (int fd : {report[0], report[1]}) ::close(fd);
    for (auto* ends : {&out, &err}) {
      if (ends->has_value()) {
        close_fd((*ends)->child_fd);
        close_fd((*ends)->read_fd);
      }
    }
    return std::unexpected(!out ? out.error() : err.error());
  }

  const std::int64_t deadline = now_ms() + spec.deadline_ms;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    child(tables, spec, report[1], out->child_fd, err->child_fd);
  }
  const RunError fork_failure = pid < 0 ? os_failure("fork") : RunError{};
  ::close(report[1]);
  close_fd(out->child_fd);
  close_fd(err->child_fd);
  if (pid < 0) {
    ::close(report[0]);
    close_fd(out->read_fd);
    close_fd(err->read_fd);
    return std::unexpected(fork_failure);
  }

  // The child's end, watched beside its streams so that the deadline bounds
  // both: a program that closes its streams and hangs is killed too.
  const int exit_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  std::optional<RunError> failure;
  if (exit_fd < 0) failure = os_failure("pidfd_open");

  RunResult result;
  std::string child_report;
  struct Source {
    int fd;
    std::string* sink;  // none for the child's end
    bool datagrams = false;
  };
  std::vector<Source> sources{{report[0], &child_report}};
  if (out->read_fd >= 0) sources.push_back({out->read_fd, &result.out, out->datagrams});
  if (err->read_fd >= 0) sources.push_back({err->read_fd, &result.err, err->datagrams});
  if (exit_fd >= 0) sources.push_back({exit_fd, nullptr});
  const auto streams_open = [&sources] {
    return std::any_of(sources.begin(), sources.end(), [](const Source& source) { return !source.datagrams; });
  };

  while (!failure && streams_open()) {
    const std::int64_t left = deadline - now_ms();
    if (left <= 0) {
      failure = RunError{false, "the program did not end within " + std::to_string(spec.deadline_ms) +
                                    " ms and was killed"};
      break;
    }
    std::vector<pollfd> polls;
    for (const auto& source : sources) polls.push_back({source.fd, POLLIN, 0});
    if (::poll(polls.data(), polls.size(), static_cast<int>(left)) < 0) {
      if (errno != EINTR) failure = os_failure("poll");
      continue;
    }
    for (std::size_t i = polls.size(); i-- > 0;) {
      if (polls[i].revents == 0) continue;
      ssize_t n = 0;
      if (sources[i].sink != nullptr) {
        char buffer[65536];
        n = ::read(polls[i].fd, buffer, sizeof buffer);
        if (n > 0) sources[i].sink->append(buffer, static_cast<std::size_t>(n));
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        if (n < 0) failure = os_failure("read from the program");
      }
      ::close(polls[i].fd);  // end of stream, or the child has ended
      sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // A socket has no end of stream: once the program has ended, what it sent
  // is taken for as long as it keeps coming.
  for (const auto& source : sources) {
    pollfd poll_one{source.fd, POLLIN, 0};
    char buffer[65536];
    while (!failure && source.datagrams && ::poll(&poll_one, 1, 200) == 1) {
      const ssize_t n = ::read(source.fd, buffer, sizeof buffer);
      if (n < 0) break;
      source.sink->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(source.fd);
  }
  // Killed only while it is not yet reaped, so the pid cannot be another's.
  if (failure) ::kill(pid, SIGKILL);

  int wait_status = 0;
  pid_t waited;
  while ((waited = ::waitpid(pid, &wait_status, 0)) < 0 && errno == EINTR) {
  }
  if (waited < 0 && !failure) failure = os_failure("waitpid");
  if (!child_report.empty()) {
    return std::unexpected(RunError{child_report.front() == kNoNamespace, child_report.substr(1)});
  }
  if (failure) {
    failure->text += "\n[standard output]\n" + result.out + "\n[standard error]\n" + result.err;
    return std::unexpected(*failure);
  }
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

}  // namespace zim::test
