// ToolError: the value that ends a run, a fixed message or an I/O context with its cause, and its report.
#pragma once

#include <string>

namespace zim {

struct ToolError {
  enum class Kind { Message, Io };

  Kind kind = Kind::Message;
  // The error's own text: the message, or for Io the context naming the
  // operation and the path ("Can't open /sys/...").
  std::string text;
  // Io only: the text of the error beneath, shown under "Caused by:".
  std::string cause;
  // Io with an operating-system error: its number (ENOENT for a file that is
  // not there); 0 otherwise.
  int os_error = 0;

  static ToolError message(std::string text);
  // An I/O failure with an operating-system error number.
  static ToolError io(std::string context, int os_error);
  // An I/O failure without a number ("out of memory").
  static ToolError io_described(std::string context, std::string description);
};

// The top-level error report, ending with a line feed.
std::string render_error_report(const ToolError& error);

}  // namespace zim
