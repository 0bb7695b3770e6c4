// The strings of a structure's string set: the stray zero at its head, and one string found by its number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/bytes.h"

namespace zim {

// A string set's strings are the pieces between its zero bytes, the empty
// pieces passed over, numbered from 1; the set ends at the first of two zeros
// in a row. Before that end the only empty piece there can be is a zero at
// the very head of the set, which some firmware writes: a stray zero, which
// names no string. 1 where the set starts with one, 0 otherwise.
inline std::uint32_t stray_zero(const std::uint8_t* set) { return set[0] == 0 ? 1u : 0u; }

// The number of strings of a set whose end, the first of its two
// terminating zeros, follows `zeros` other zero bytes: each of them ends a
// string, as the end does, but for a stray zero.
inline std::uint32_t string_count(const std::uint8_t* set, std::uint32_t zeros) {
  return zeros + 1 - stray_zero(set);
}

// String number `index` (from 1) of a set that `strings` holds up to and
// including its two terminating zeros; nullopt where the set has fewer
// strings. One memchr a string.
inline std::optional<Bytes> nth_string(Bytes strings, std::uint8_t index) {
  if (strings.size() < 2) return std::nullopt;
  // The string numbered `number` starts at `start`; the first zero after it
  // ends it, and a zero at `start` itself is the end of the set.
  const std::uint8_t* start = strings.data() + stray_zero(strings.data());
  // A string's zero comes before the last byte, which only ends the set.
  const std::uint8_t* const last = strings.data() + strings.size() - 1;
  for (unsigned number = 1; start < last; ++number) {
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(start, 0, static_cast<std::size_t>(last - start)));
    if (zero == nullptr || zero == start) break;
    if (number == index) return Bytes{start, static_cast<std::size_t>(zero - start)};
    start = zero + 1;
  }
  return std::nullopt;
}

}  // namespace zim
