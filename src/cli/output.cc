#include "cli/output.h"

#include <string>
#include <unistd.h>

#include "base/exit_status.h"
#include "base/os_error.h"
#include "base/write_all.h"

namespace zim {

void write_stdout(std::span<const std::string_view> pieces) {
  const auto written = write_all(STDOUT_FILENO, pieces);
  if (written) return;
  std::string notice = "failed printing to stdout: ";
  notice += os_error_text(written.error());
  notice += '\n';
  (void)write_all(STDERR_FILENO, notice);
  // Nothing is buffered in the process, so there is nothing left to flush.
  ::_exit(kOutputFailedStatus);
}

}  // namespace zim
