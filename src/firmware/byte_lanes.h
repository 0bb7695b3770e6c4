// Sixteen bytes compared at once (SSE2 on x86-64, NEON on aarch64, both in every processor of their family), for the scans of string sets.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZIM_BYTE_LANES 1
#elif defined(__aarch64__)
#include <arm_neon.h>
#define ZIM_BYTE_LANES 1
#else
#define ZIM_BYTE_LANES 0
#endif

#if ZIM_BYTE_LANES

namespace zim::byte_lanes {

#if defined(__SSE2__)
using Lanes = __m128i;
inline Lanes load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline Lanes zero_lanes(Lanes bytes) { return _mm_cmpeq_epi8(bytes, _mm_setzero_si128()); }
inline Lanes larger(Lanes a, Lanes b) { return _mm_max_epu8(a, b); }
// The set lanes as a mask, lane 0 in the lowest bits: one bit a lane.
inline unsigned lane_mask(Lanes lanes) { return static_cast<unsigned>(_mm_movemask_epi8(lanes)); }
inline unsigned first_lane(unsigned mask) { return static_cast<unsigned>(__builtin_ctz(mask)); }
inline Lanes both(Lanes a, Lanes b) { return _mm_and_si128(a, b); }
// Each lane counts up by one for each set lane (all ones, -1) subtracted.
inline Lanes count_set_lanes(Lanes count, Lanes lanes) { return _mm_sub_epi8(count, lanes); }
inline Lanes lanes_below(unsigned lane) {
  const Lanes index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(lane)));
}
inline std::uint32_t lane_sum(Lanes count) {
  const __m128i sums = _mm_sad_epu8(count, _mm_setzero_si128());
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}
inline Lanes no_lanes() { return _mm_setzero_si128(); }
#else
using Lanes = uint8x16_t;
inline Lanes load(const std::uint8_t* p) { return vld1q_u8(p); }
inline Lanes zero_lanes(Lanes bytes) { return vceqzq_u8(bytes); }
inline Lanes larger(Lanes a, Lanes b) { return vmaxq_u8(a, b); }
// Four bits a lane, the usual stand-in for a byte mask on NEON.
inline std::uint64_t lane_mask(Lanes lanes) {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(lanes), 4)), 0);
}
inline unsigned first_lane(std::uint64_t mask) { return static_cast<unsigned>(__builtin_ctzll(mask)) / 4; }
inline Lanes both(Lanes a, Lanes b) { return vandq_u8(a, b); }
inline Lanes count_set_lanes(Lanes count, Lanes lanes) { return vsubq_u8(count, lanes); }
inline Lanes lanes_below(unsigned lane) {
  static constexpr std::uint8_t kIndex[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  return vcltq_u8(vld1q_u8(kIndex), vdupq_n_u8(static_cast<std::uint8_t>(lane)));
}
// For counts below 256, as those of the string-set scan (at most 8 x 16).
inline std::uint32_t lane_sum(Lanes count) { return vaddvq_u8(count); }
inline Lanes no_lanes() { return vdupq_n_u8(0); }
#endif

inline Lanes zeros_at(const std::uint8_t* p) { return zero_lanes(load(p)); }

}  // namespace zim::byte_lanes

#endif
