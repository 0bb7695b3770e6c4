// The strings of a structure's string set: the stray zero at its head, and one string found by its number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/bytes.h"
#include "firmware/byte_lanes.h"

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
// strings. Its zeros are taken 16 bytes at a time where the processor
// allows, then with one memchr a string for the bytes that do not fill a
// block (155 instructions less than memchr alone for the serial's three
// lookups on small3).
inline std::optional<Bytes> nth_string(Bytes strings, std::uint8_t index) {
  if (strings.size() < 2) return std::nullopt;
  // The string numbered `number` starts at `start`; the first zero after it
  // ends it, and a zero at `start` itself is the end of the set.
  const std::uint8_t* start = strings.data() + stray_zero(strings.data());
  unsigned number = 1;
  // A string's zero comes before the last byte, which only ends the set.
  const std::uint8_t* const last = strings.data() + strings.size() - 1;
  const std::uint8_t* at = start;
#if ZIM_BYTE_LANES
  for (; last - at >= 16; at += 16) {
    for (auto zeros = byte_lanes::zero_bits(at); zeros != 0; zeros = byte_lanes::next_lane(zeros)) {
      const std::uint8_t* const zero = at + byte_lanes::first_lane(zeros);
      if (zero == start) return std::nullopt;
      if (number == index) return Bytes{start, static_cast<std::size_t>(zero - start)};
      ++number;
      start = zero + 1;
    }
  }
#endif
  while (at < last) {
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(at, 0, static_cast<std::size_t>(last - at)));
    if (zero == nullptr || zero == start) break;
    if (number == index) return Bytes{start, static_cast<std::size_t>(zero - start)};
    ++number;
    start = zero + 1;
    at = start;
  }
  return std::nullopt;
}

}  // namespace zim
