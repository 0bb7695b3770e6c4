#include "firmware/string_set_end.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zim {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// What a string set holds, worked out byte by byte: the first pair of zeros
// and the non-empty runs of bytes before it.
struct Expected {
  std::optional<std::size_t> zero;
  std::uint32_t strings = 0;
};

Expected expected_end(const ByteVector& bytes, std::size_t from) {
  Expected out;
  bool in_string = false;
  for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0) {
      out.zero = i;
      return out;
    }
    if (bytes[i] != 0 && !in_string) ++out.strings;
    in_string = bytes[i] != 0;
  }
  return {};
}

// Bytes from a fixed seed: single zeros at about one byte in `spacing`, no
// two in a row, then the pair at `pair` (none if it lies past the end), then
// `tail` bytes of the same kind.
ByteVector string_set(std::size_t pair, std::size_t tail, unsigned spacing, std::uint32_t seed, bool stray_zero) {
  ByteVector bytes;
  std::uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  const auto fill = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const bool zero = next() % spacing == 0 && (bytes.empty() || bytes.back() != 0);
      bytes.push_back(zero ? 0 : static_cast<std::uint8_t>('A' + next() % 26));
    }
  };
  fill(pair);
  if (stray_zero && bytes.size() > 2) {
    bytes[0] = 0;
    bytes[1] = 'Y';
  }
  // A zero just before the pair would make it start one byte earlier.
  if (!bytes.empty() && bytes.back() == 0) bytes.back() = 'Z';
  bytes.push_back(0);
  bytes.push_back(0);
  fill(tail);
  return bytes;
}

void expect_same_end(const ByteVector& bytes, std::size_t from) {
  const Expected expected = expected_end(bytes, from);
  const std::uint8_t* const start = bytes.data() + from;
  const std::uint8_t* const end = bytes.data() + bytes.size();
  const StringSetEnd portable = find_string_set_end_portable(start, end);
  const StringSetEnd counted = find_string_set_end(start, end, true);
  const StringSetEnd uncounted = find_string_set_end(start, end, false);
  if (!expected.zero) {
    EXPECT_EQ(portable.zero, nullptr);
    EXPECT_EQ(counted.zero, nullptr);
    EXPECT_EQ(uncounted.zero, nullptr);
    return;
  }
  const std::uint8_t* const zero = bytes.data() + *expected.zero;
  EXPECT_EQ(portable.zero, zero);
  EXPECT_EQ(counted.zero, zero);
  EXPECT_EQ(uncounted.zero, zero);
  EXPECT_EQ(portable.strings, expected.strings);
  EXPECT_EQ(counted.strings, expected.strings);
}

// Every place of the terminating pair from the set's start to past the
// eighth 16-byte block, where memchr takes over: a pair across two blocks
// (first zero in lane 15), a pair that ends the bytes, sets that reach just
// past or stop just short of what the blocks read, short and long strings,
// a stray zero at the start; the portable scan and the vector scan (where
// the processor has one) against the byte-by-byte answer.
TEST(StringSetEnd, VectorAndPortableScansFindTheSameEndAndCount) {
  for (const unsigned spacing : {3u, 7u, 60u}) {
    for (const bool stray_zero : {false, true}) {
      for (std::size_t pair = 0; pair < 300; ++pair) {
        for (const std::size_t tail : {std::size_t{0}, std::size_t{1}, std::size_t{14}, std::size_t{200}}) {
          const ByteVector bytes = string_set(pair, tail, spacing, static_cast<std::uint32_t>(pair * 31 + tail), stray_zero);
          SCOPED_TRACE("spacing " + std::to_string(spacing) + (stray_zero ? ", stray zero" : "") + ", pair at " +
                       std::to_string(pair) + ", tail " + std::to_string(tail));
          expect_same_end(bytes, 0);
        }
      }
    }
  }
}

// Sets that the end of the bytes cuts short, inside the blocks and past
// them, on a single zero or on a string (or ends with the last two bytes).
TEST(StringSetEnd, SetsThatReachTheEndOfTheBytes) {
  for (std::size_t size = 0; size < 300; ++size) {
    for (const std::uint8_t last : {std::uint8_t{0}, std::uint8_t{'A'}}) {
      ByteVector bytes(size, 'A');
      for (std::size_t i = 5; i < size; i += 9) bytes[i] = 0;
      if (size > 0) bytes.back() = last;
      SCOPED_TRACE("size " + std::to_string(size) + (last == 0 ? ", last byte zero" : ""));
      expect_same_end(bytes, 0);
    }
  }
}

}  // namespace
}  // namespace zim
