#include "cli/output.h"

#include <cerrno>
#include <string>
#include <unistd.h>

#include "cli/tool_error.h"

namespace zim {

std::expected<void, int> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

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

}  // namespace zim
