// Capturing what the process writes to one of its descriptors (standard output or error) while a test runs a piece of code.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

namespace zim::test {

class StreamCapture {
 public:
  // STDOUT_FILENO or STDERR_FILENO. What the test's own stdio buffers hold
  // is written out first, so that it stays out of the capture.
  explicit StreamCapture(int fd) : fd_(fd) {
    std::fflush(nullptr);
    file_ = std::tmpfile();
    saved_ = ::dup(fd_);
    ::dup2(::fileno(file_), fd_);
  }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;
  ~StreamCapture() {
    restore();
    std::fclose(file_);
  }

  // Ends the capture and returns everything written.
  std::string text() {
    restore();
    std::string out;
    std::rewind(file_);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
    return out;
  }

 private:
  void restore() {
    if (saved_ >= 0) {
      ::dup2(saved_, fd_);
      ::close(saved_);
      saved_ = -1;
    }
  }

  int fd_;
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace zim::test
