// Feeding a FIFO in pieces, each once the reader has taken the one before, so that every read of it ends short.
#pragma once

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <pthread.h>
#include <span>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace zim::test {

namespace fifo_detail {

inline std::int64_t now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

inline void pause_briefly() {
  const timespec pause{0, 200000};  // 0.2 ms
  ::nanosleep(&pause, nullptr);
}

// A write to a FIFO whose reader has gone raises SIGPIPE; it is held off
// in this thread for the feed and dropped if it came.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &set_, &saved_);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;
  ~SigpipeHeld() {
    const timespec none{0, 0};
    while (::sigtimedwait(&set_, nullptr, &none) == SIGPIPE) {
    }
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }

 private:
  sigset_t set_{};
  sigset_t saved_{};
};

}  // namespace fifo_detail

// Opens the FIFO at path for writing once a reader has opened it, writes
// `bytes` in pieces of `piece` bytes (0: all at once), waiting before each
// piece until the FIFO is empty, and closes it. False if the reader does not
// come, goes, or stops taking bytes before deadline_ms have passed.
inline bool feed_fifo(const char* path, std::span<const std::uint8_t> bytes, std::size_t piece, int deadline_ms) {
  const fifo_detail::SigpipeHeld held;
  const std::int64_t deadline = fifo_detail::now_ms() + deadline_ms;
  int fd;
  // Without a reader a non-blocking open fails with ENXIO.
  while ((fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    if ((errno != ENXIO && errno != EINTR) || fifo_detail::now_ms() > deadline) return false;
    fifo_detail::pause_briefly();
  }
  bool fed = ::fcntl(fd, F_SETFL, 0) == 0;
  std::size_t done = 0;
  while (fed && done < bytes.size()) {
    int waiting = 0;
    while ((fed = ::ioctl(fd, FIONREAD, &waiting) == 0) && waiting > 0) {
      if (fifo_detail::now_ms() > deadline) {
        fed = false;
        break;
      }
      fifo_detail::pause_briefly();
    }
    if (!fed) break;
    const std::size_t size = piece == 0 ? bytes.size() - done : std::min(piece, bytes.size() - done);
    const auto part = bytes.subspan(done, size);
    std::size_t written = 0;
    while (fed && written < part.size()) {
      const ssize_t n = ::write(fd, part.data() + written, part.size() - written);
      if (n < 0 && errno == EINTR) continue;
      fed = n > 0;
      if (fed) written += static_cast<std::size_t>(n);
    }
    done += written;
  }
  ::close(fd);
  return fed;
}

}  // namespace zim::test
