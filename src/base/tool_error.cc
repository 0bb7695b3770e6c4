/*
 * Builds the error values that end a run and renders them as report text, where only the Io kind
 * gets a "Caused by:" block.
 */
#include "base/tool_error.h"

#include <string_view>

#include "base/os_error.h"

namespace zim {

ToolError ToolError::message(std::string text) {
  return ToolError{Kind::Message, std::move(text), {}, 0};
}

ToolError ToolError::io(std::string context, int os_error) {
  return ToolError{Kind::Io, std::move(context), os_error_text(os_error), os_error};
}

ToolError ToolError::io_described(std::string context, std::string description) {
  return ToolError{Kind::Io, std::move(context), std::move(description), 0};
}

std::string render_error_report(const ToolError& error) {
  std::string report = "Error: ";
  report += error.text;
  if (error.kind == ToolError::Kind::Io) {
    report += "\n\nCaused by:";
    // Every line of the cause is indented by four spaces.
    std::string_view rest = error.cause;
    // The body runs at least once, so an empty cause still gives one indented line; "a\nb" gives
    // two, and a trailing line feed adds a blank last one.
    while (true) {
      const auto end = rest.find('\n');
      report += "\n    ";
      report += rest.substr(0, end);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  report += '\n';
  return report;
}

}  // namespace zim
