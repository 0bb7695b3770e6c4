// The end of a structure's string set and its number of strings, found 16 bytes at a time where the processor allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "firmware/byte_lanes.h"
#include "firmware/string_set.h"

namespace zim {

// Where a string set ends: the first of its two terminating zeros, nullptr
// where the bytes end first; and its number of strings, from the zeros
// before the end (string_count).
struct StringSetEnd {
  const std::uint8_t* zero = nullptr;
  std::uint32_t strings = 0;
};

// The pair of zeros looked for from `at` on with one memchr a string, the
// pair's first zero before `end - 1`, and the zeros before it counted (in
// `strings`).
inline StringSetEnd find_zero_pair_portable(const std::uint8_t* at, const std::uint8_t* end) {
  std::uint32_t zeros = 0;
  while (end - at >= 2) {
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(at, 0, static_cast<std::size_t>(end - 1 - at)));
    if (zero == nullptr) break;
    if (zero[1] == 0) return {zero, zeros};
    ++zeros;
    at = zero + 1;
  }
  return {};
}

// The string set that starts at `from` and may run to `end`, the end of the
// table bytes, scanned with memchr alone; what the tests hold the vector
// scan to.
inline StringSetEnd find_string_set_end_portable(const std::uint8_t* from, const std::uint8_t* end) {
  StringSetEnd found = find_zero_pair_portable(from, end);
  if (found.zero != nullptr) found.strings = string_count(from, found.strings);
  return found;
}

#if ZIM_BYTE_LANES

namespace string_set_scan {

// Blocks of 16 bytes scanned before memchr takes over: the blocks are
// quicker on the short sets of most structures, memchr on long strings.
inline constexpr std::size_t kBlocks = 8;
// Bytes the blocks read: each block looks one byte past itself, for a pair
// of zeros across two blocks.
inline constexpr std::size_t kReach = kBlocks * 16 + 1;

using namespace byte_lanes;

// The first kBlocks blocks from `from`, all inside the bytes, counting the
// zeros before the pair in the vector unit; then memchr.
[[gnu::always_inline]] inline StringSetEnd find_counted(const std::uint8_t* from, const std::uint8_t* end) {
  Lanes counted = no_lanes();
  const std::uint8_t* block = from;
  for (std::size_t i = 0; i < kBlocks; ++i, block += 16) {
    const Lanes zeros = zeros_at(block);
    if (const auto pairs = lane_mask(both(zeros, zeros_at(block + 1)))) {
      const unsigned lane = first_lane(pairs);
      return {block + lane, string_count(from, lane_sum(count_set_lanes(counted, both(zeros, lanes_below(lane)))))};
    }
    counted = count_set_lanes(counted, zeros);
  }
  StringSetEnd found = find_zero_pair_portable(block, end);
  if (found.zero != nullptr) found.strings = string_count(from, found.strings + lane_sum(counted));
  return found;
}

// The same, where no strings are counted (the structures that are framed
// and no more). A lane of the larger of a block and the block one byte on
// is zero only where a pair of zeros starts, so one compare a block finds
// the pair.
[[gnu::always_inline]] inline StringSetEnd find_uncounted(const std::uint8_t* from, const std::uint8_t* end) {
  const std::uint8_t* block = from;
  for (std::size_t i = 0; i < kBlocks; ++i, block += 16) {
    if (const auto pairs = lane_mask(zero_lanes(larger(load(block), load(block + 1))))) {
      return {block + first_lane(pairs), 0};
    }
  }
  return {find_zero_pair_portable(block, end).zero, 0};
}

}  // namespace string_set_scan

#endif

// Bytes from a set's start that the vector scan reads, where there is one.
inline constexpr std::size_t kScanReach =
#if ZIM_BYTE_LANES
    string_set_scan::kReach;
#else
    0;
#endif

// The string set that starts at `from` and may run to `end`, the end of the
// table bytes; its strings counted only where count_strings is set. The
// first blocks of a set are scanned 16 bytes at a time where the bytes reach
// that far, the most of the walk's work that there is to save; memchr
// serves the sets near the end of the bytes, so that the walk needs no slack after the table. kRoomAhead: the
// caller knows that kScanReach bytes lie ahead, and nothing is tested.
template <bool kRoomAhead = false>
inline StringSetEnd find_string_set_end(const std::uint8_t* from, const std::uint8_t* end, bool count_strings) {
#if ZIM_BYTE_LANES
  if (kRoomAhead || static_cast<std::size_t>(end - from) >= string_set_scan::kReach) {
    return count_strings ? string_set_scan::find_counted(from, end) : string_set_scan::find_uncounted(from, end);
  }
#else
  (void)count_strings;
#endif
  return find_string_set_end_portable(from, end);
}

}  // namespace zim
