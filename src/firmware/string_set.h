// The strings of a structure's string set: where the set ends, and its strings in order.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>

#include "base/bytes.h"

namespace zim {

// Scans the string set that begins at `from` in `bytes`. Its strings are the
// pieces between zero bytes with the empty pieces passed over, so a stray
// zero byte counts for nothing; they are numbered from 1, and each is handed
// to on_string(Bytes) in order until on_string returns false. The set ends
// at the first of two consecutive zero bytes, which is returned; nullopt
// where the bytes end first, fewer than two bytes after `from` included, or
// where on_string stopped the scan. structure_string picks a string with it;
// the walk, which only needs the end of the set and the number of strings,
// counts the zeros before the terminating pair itself (string_set_end.h),
// by the same rule.
template <class OnString>
std::optional<std::size_t> scan_string_set(Bytes bytes, std::size_t from, OnString on_string) {
  const std::uint8_t* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t piece = from;
  while (piece + 1 < size) {
    // A zero in the last byte could not be the first of a pair.
    const void* found = std::memchr(data + piece, 0, size - 1 - piece);
    if (found == nullptr) return std::nullopt;
    const auto zero = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
    if (zero != piece && !on_string(Bytes{data + piece, zero - piece})) return std::nullopt;
    if (data[zero + 1] == 0) return zero;
    piece = zero + 1;
  }
  return std::nullopt;
}

}  // namespace zim
