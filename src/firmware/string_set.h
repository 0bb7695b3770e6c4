// The strings of a structure's string set: where the set ends, and its strings in order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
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
// has measure_string_set below, which counts by the same rule.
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

// Where a string set ends and how many strings it holds, by the rule above:
// every zero before the terminating pair, and its first zero, ends one
// string, but for a stray zero at the very start, the only place where an
// empty piece can stand (a zero after a zero would be the pair).
struct StringSetSize {
  std::size_t end = 0;  // the first zero of the pair
  std::uint32_t strings = 0;
};

// Scans 16 bytes at a time while 17 lie ahead (each block also needs the
// byte after it) for the first 64 bytes, then a memchr a string, so it
// reads nothing past the bytes.
// One source in GCC's vector extensions, on x86-64 and aarch64 alike; it
// took the serial's walk over the 1 MiB table of 64-byte structures from
// 2.94 to 2.70 million instructions (2.57 with no cap, but 1.74 instead of
// 0.21 million over the 1 MiB table of 4 KiB string sets).
inline std::optional<StringSetSize> measure_string_set(Bytes bytes, std::size_t from) {
  // Lane 0 of a 64-bit view of the block is its first 8 bytes, byte 0 lowest.
  static_assert(std::endian::native == std::endian::little);
  using Block = std::uint8_t __attribute__((vector_size(16)));
  using Lanes = std::uint64_t __attribute__((vector_size(16)));
  constexpr std::uint64_t kLowBits = 0x0101010101010101;
  // Past this many bytes memchr, which takes wider steps where the
  // processor has them, is the faster.
  constexpr std::size_t kVectorBytes = 64;
  // The number of 0xFF bytes in a and b together (each byte is 0 or 0xFF):
  // one bit of each summed into the top byte.
  const auto marked = [](std::uint64_t a, std::uint64_t b) {
    return static_cast<std::uint32_t>((((a & kLowBits) + (b & kLowBits)) * kLowBits) >> 56);
  };
  const std::uint8_t* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t at = from;
  std::uint32_t zeros = 0;
  for (; at + 17 <= size && at - from < kVectorBytes; at += 16) {
    Block here;
    Block next;
    std::memcpy(&here, data + at, sizeof here);
    std::memcpy(&next, data + at + 1, sizeof next);
    const auto zero = std::bit_cast<Lanes>(here == 0);
    const auto pair = std::bit_cast<Lanes>((here == 0) & (next == 0));
    const std::uint64_t pair_low = pair[0];
    const std::uint64_t pair_high = pair[1];
    if ((pair_low | pair_high) == 0) {
      zeros += marked(zero[0], zero[1]);
      continue;
    }
    // The zeros up to the pair's first byte, which x ^ (x - 1) keeps with
    // every bit below it.
    const bool in_low = pair_low != 0;
    const std::uint64_t low = in_low ? zero[0] & (pair_low ^ (pair_low - 1)) : zero[0];
    const std::uint64_t high = in_low ? 0 : zero[1] & (pair_high ^ (pair_high - 1));
    const auto lane_bit = static_cast<std::size_t>(in_low ? std::countr_zero(pair_low) : 64 + std::countr_zero(pair_high));
    zeros += marked(low, high);
    return StringSetSize{at + lane_bit / 8, zeros - (data[from] == 0 ? 1u : 0u)};
  }
  // The rest of a long string set, or the last bytes: a memchr a string.
  while (at + 1 < size) {
    const void* found = std::memchr(data + at, 0, size - 1 - at);
    if (found == nullptr) return std::nullopt;
    const auto zero = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
    ++zeros;
    if (data[zero + 1] == 0) return StringSetSize{zero, zeros - (data[from] == 0 ? 1u : 0u)};
    at = zero + 1;
  }
  return std::nullopt;
}

}  // namespace zim
