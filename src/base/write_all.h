// write_all: writing whole texts to a file descriptor.
#pragma once

#include <expected>
#include <span>
#include <string_view>

namespace zim {

// Writes every byte of the pieces to fd, in order, handed to the system
// together (writev), so that a line made of pieces still reaches a pipe or
// a terminal in one write; a partial or interrupted write is taken up where
// it stopped. The error is the errno of the failed write.
std::expected<void, int> write_all(int fd, std::span<const std::string_view> pieces);

inline std::expected<void, int> write_all(int fd, std::string_view text) { return write_all(fd, {&text, 1}); }

}  // namespace zim
