#include "cli/output.h"

#include <array>
#include <cstring>
#include <string>
#include <unistd.h>

#include "base/os_error.h"
#include "base/write_all.h"

namespace zim {

void write_stdout(std::string_view text) {
  const auto written = write_all(STDOUT_FILENO, text);
  if (written) return;
  std::string notice = "failed printing to stdout: ";
  notice += os_error_text(written.error());
  notice += '\n';
  (void)write_all(STDERR_FILENO, notice);
  // Nothing is buffered in the process, so there is nothing left to flush.
  ::_exit(101);
}

void write_stdout_line(std::span<const std::string_view> pieces) {
  std::array<char, 128> line;
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  if (size >= line.size()) {
    // Longer than any line of the driver's: joined on the heap instead.
    std::string joined;
    for (const std::string_view piece : pieces) joined += piece;
    joined += '\n';
    write_stdout(joined);
    return;
  }
  size = 0;
  for (const std::string_view piece : pieces) {
    if (piece.empty()) continue;  // its data() may be null, which memcpy may not be given
    std::memcpy(line.data() + size, piece.data(), piece.size());
    size += piece.size();
  }
  line[size++] = '\n';
  write_stdout({line.data(), size});
}

}  // namespace zim
