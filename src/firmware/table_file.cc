#include "firmware/table_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "log/logger.h"

namespace zim {
namespace {

// Room asked for when the size is unknown or the file outgrows its hint.
constexpr std::size_t kMinimumGrowth = 4096;

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() { ::close(fd_); }

 private:
  int fd_;
};

std::string with_path(const char* context, const char* path) {
  std::string text = context;
  text += path;
  return text;
}

}  // namespace

std::expected<ByteBuffer, ToolError> read_table_file(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    return std::unexpected(ToolError::io(with_path("Can't open ", path), error));
  }
  const FileCloser closer{fd};

  ByteBuffer buffer;
  // The size is only a hint: sysfs reports the table's size, but the read
  // goes to the end of the file whatever it delivers. One spare byte lets the
  // final zero-length read happen without growing the buffer.
  struct stat info;  // written by fstat; read only where it succeeded
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    if (!buffer.reserve(static_cast<std::size_t>(info.st_size) + 1)) {
      return std::unexpected(ToolError::io_described(with_path("Unable to read ", path), "out of memory"));
    }
  }
  while (true) {
    if (buffer.spare().empty()) {
      const std::size_t grown = buffer.capacity() < kMinimumGrowth ? kMinimumGrowth : buffer.capacity() * 2;
      if (!buffer.reserve(grown)) {
        return std::unexpected(ToolError::io_described(with_path("Unable to read ", path), "out of memory"));
      }
    }
    const auto room = buffer.spare();
    const ssize_t got = ::read(fd, room.data(), room.size());
    if (got < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      return std::unexpected(ToolError::io(with_path("Unable to read ", path), error));
    }
    if (got == 0) break;
    buffer.commit(static_cast<std::size_t>(got));
  }
  log(Level::Debug, "Read ", buffer.size(), " bytes from ", path);
  return buffer;
}

}  // namespace zim
