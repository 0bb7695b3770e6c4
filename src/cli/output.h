// The standard-output rule: a text is handed to the system at once, and a failed write ends the run (kOutputFailedStatus, 101).
#pragma once

#include <span>
#include <string_view>

namespace zim {

// Hands the pieces to the system at once, in one write where the file takes
// them whole. On failure writes the notice "failed printing to stdout:
// <error>" to standard error and ends the process with status 101.
void write_stdout(std::span<const std::string_view> pieces);
inline void write_stdout(std::string_view text) { write_stdout({&text, 1}); }

// One line: the pieces and a line feed, handed over together, as write_stdout
// does, with nothing joined in between (no std::string joined on the heap).
template <class... Pieces>
void write_stdout_line(const Pieces&... pieces) {
  const std::string_view line[] = {std::string_view{pieces}..., "\n"};
  write_stdout(line);
}

}  // namespace zim
