// Runs commands in interleaved rounds and prints, per command, the median wall time and peak RSS of its runs.
//
// usage: zim-bench-timer ROUNDS WARMUP FILE
// FILE holds one command a line: a label, then the program and its arguments,
// all separated by tabs. Each round runs every command once, each round
// starting one command later than the one before, so that no command always
// runs right after the same neighbour. WARMUP rounds run first and are not
// counted. Standard input, output and error of the commands are /dev/null;
// a command that exits with a status other than 0 stops the measurement.
//
// Output, one line a command, tab-separated: label, median, first quartile,
// third quartile and minimum of the wall times in microseconds, then median
// and maximum peak RSS in KiB (of the command and every process it waited for).
//
// Timed runs are started with posix_spawn, which shares this process's memory
// until exec, so that no page-table copy is timed. The kernel counts that
// shared memory in the child's peak RSS, though; so the peak RSS comes from
// extra runs started with fork, whose child carries only this (static, small)
// program's written pages to exec.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string label;
  std::vector<std::string> args;
  std::vector<double> wall_us;
  std::vector<long> rss_kib;
};

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

double now_us() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

bool exited_zero(const Command& command, int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::fprintf(stderr, "zim-bench-timer: %s: exited with status %d\n", command.label.c_str(),
               WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return false;
}

bool wait_for(pid_t pid, int& status, rusage& usage) {
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("zim-bench-timer: wait4");
      return false;
    }
  }
  return true;
}

// One timed run; false (with a message) when it cannot start or does not exit 0.
bool run_once(Command& command, bool counted) {
  std::vector<char*> argv;
  for (auto& arg : command.args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  const double start = now_us();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "zim-bench-timer: %s: cannot run %s: %s\n", command.label.c_str(), argv[0],
                 std::strerror(spawned));
    return false;
  }
  int status = 0;
  rusage usage{};
  if (!wait_for(pid, status, usage)) return false;
  const double elapsed = now_us() - start;
  if (!exited_zero(command, status)) return false;
  if (counted) command.wall_us.push_back(elapsed);
  return true;
}

// One run for its peak RSS.
bool run_for_rss(Command& command) {
  std::vector<char*> argv;
  for (auto& arg : command.args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("zim-bench-timer: fork");
    return false;
  }
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd) {
      const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null < 0 || ::dup2(null, fd) < 0) ::_exit(126);
      if (null != fd) ::close(null);
    }
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (!wait_for(pid, status, usage) || !exited_zero(command, status)) return false;
  command.rss_kib.push_back(usage.ru_maxrss);
  return true;
}

template <class T>
T quantile(std::vector<T> values, double q) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zim-bench-timer ROUNDS WARMUP FILE\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const int warmup = std::atoi(argv[2]);
  std::ifstream in(argv[3]);
  std::vector<Command> commands;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    auto fields = split_tabs(line);
    if (fields.size() < 2) {
      std::fprintf(stderr, "zim-bench-timer: no program in line: %s\n", line.c_str());
      return 2;
    }
    Command command;
    command.label = fields.front();
    command.args.assign(fields.begin() + 1, fields.end());
    commands.push_back(std::move(command));
  }
  if (rounds < 1 || warmup < 0 || commands.empty()) {
    std::fprintf(stderr, "zim-bench-timer: nothing to run\n");
    return 2;
  }
  const std::size_t n = commands.size();
  for (int round = 0; round < warmup + rounds; ++round) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!run_once(commands[(i + static_cast<std::size_t>(round)) % n], round >= warmup)) return 1;
    }
  }
  constexpr int kRssRuns = 3;
  for (int run = 0; run < kRssRuns; ++run) {
    for (auto& command : commands) {
      if (!run_for_rss(command)) return 1;
    }
  }
  for (const auto& c : commands) {
    std::printf("%s\t%.1f\t%.1f\t%.1f\t%.1f\t%ld\t%ld\n", c.label.c_str(), quantile(c.wall_us, 0.5),
                quantile(c.wall_us, 0.25), quantile(c.wall_us, 0.75), quantile(c.wall_us, 0.0),
                quantile(c.rss_kib, 0.5), quantile(c.rss_kib, 1.0));
  }
  return 0;
}
