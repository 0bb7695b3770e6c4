// The standard-output rule: a text is handed to the system at once, and a failed write ends the run with status 101.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace zim {

// Hands text to the system at once. On failure writes the notice
// "failed printing to stdout: <error>" to standard error and ends the process
// with status 101.
void write_stdout(std::string_view text);

// Hands one line to the system in one write, as write_stdout does: the pieces
// and a line feed, joined in a buffer on the stack (the driver's lines are at
// most 49 bytes). In place of a std::string joined on the heap: the serial
// line 796 to 119 instructions.
void write_stdout_line(std::span<const std::string_view> pieces);
inline void write_stdout_line(std::initializer_list<std::string_view> pieces) {
  write_stdout_line(std::span<const std::string_view>(pieces.begin(), pieces.size()));
}

}  // namespace zim
