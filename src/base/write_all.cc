#include "base/write_all.h"

#include <array>
#include <cerrno>
#include <sys/uio.h>

namespace zim {

std::expected<void, int> write_all(int fd, std::span<const std::string_view> pieces) {
  // pieces[first] is written up to `done`; the ones before it whole.
  std::size_t first = 0;
  std::size_t done = 0;
  while (first < pieces.size()) {
    // The tool's lines have at most four pieces; more go in further calls.
    std::array<iovec, 8> vector;
    std::size_t count = 0;
    std::size_t asked = 0;
    for (std::size_t i = first; i < pieces.size() && count < vector.size(); ++i) {
      const std::size_t skip = i == first ? done : 0;
      vector[count++] = {const_cast<char*>(pieces[i].data()) + skip, pieces[i].size() - skip};
      asked += pieces[i].size() - skip;
    }
    const ssize_t written = ::writev(fd, vector.data(), static_cast<int>(count));
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    auto left = static_cast<std::size_t>(written);
    // All that was asked for, as a terminal, a pipe or a file takes a line:
    // no piece is counted off.
    if (left == asked && first + count == pieces.size()) return {};
    while (first < pieces.size() && left >= pieces[first].size() - done) {
      left -= pieces[first].size() - done;
      ++first;
      done = 0;
    }
    done += left;
  }
  return {};
}

}  // namespace zim
