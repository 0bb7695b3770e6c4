// Writing whole texts to a descriptor, and the standard-output rule: a failed write ends the run with status 101.
#pragma once

#include <expected>
#include <string_view>

namespace zim {

// Writes all of text to fd, retrying partial and interrupted writes. The error
// is the errno of the failed write.
std::expected<void, int> write_all(int fd, std::string_view text);

// Hands text to the system at once. On failure writes the notice
// "failed printing to stdout: <error>" to standard error and ends the process
// with status 101.
void write_stdout(std::string_view text);

}  // namespace zim
