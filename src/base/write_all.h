// write_all: writing a whole text to a file descriptor.
#pragma once

#include <expected>
#include <string_view>

namespace zim {

// Writes all of text to fd, retrying partial and interrupted writes. The error
// is the errno of the failed write.
std::expected<void, int> write_all(int fd, std::string_view text);

}  // namespace zim
