// The standard-output rule: a text is handed to the system at once, and a failed write ends the run with status 101.
#pragma once

#include <string_view>

namespace zim {

// Hands text to the system at once. On failure writes the notice
// "failed printing to stdout: <error>" to standard error and ends the process
// with status 101.
void write_stdout(std::string_view text);

}  // namespace zim
