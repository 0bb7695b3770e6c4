#include "identity/md5.h"

#include <bit>
#include <cstring>
#include <utility>

namespace zim {
namespace {

// Per-step shift amounts and the table T[i] = floor(abs(sin(i + 1)) * 2^32).
constexpr std::array<int, 64> kShift{7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                     5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                     4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                     6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr std::array<std::uint32_t, 64> kSine{
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// The message word X[k] each step adds.
constexpr std::array<std::size_t, 64> kWord{0, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                            1, 6,  11, 0,  5,  10, 15, 4,  9,  14, 3,  8,  13, 2,  7,  12,
                                            5, 8,  11, 14, 1,  4,  7,  10, 13, 0,  3,  6,  9,  12, 15, 2,
                                            0, 7,  14, 5,  12, 3,  10, 1,  8,  15, 6,  13, 4,  11, 2,  9};

// Step I of RFC 1321's transform: a = b + ((a + F(b, c, d) + X[k] + T[i]) <<< s).
// The four words of v take turns: step I's a is v[(64 - I) % 4], b the next.
template <std::size_t I>
[[gnu::always_inline]] inline void step(std::array<std::uint32_t, 4>& v, const std::array<std::uint32_t, 16>& x) {
  std::uint32_t& a = v[(64 - I) % 4];
  const std::uint32_t b = v[(65 - I) % 4], c = v[(66 - I) % 4], d = v[(67 - I) % 4];
  std::uint32_t f;
  if constexpr (I < 16) {
    f = (b & c) | (~b & d);
  } else if constexpr (I < 32) {
    f = (b & d) | (c & ~d);
  } else if constexpr (I < 48) {
    f = b ^ c ^ d;
  } else {
    f = c ^ (b | ~d);
  }
  a = b + std::rotl(a + f + x[kWord[I]] + kSine[I], kShift[I]);
}

// All 64 steps written out, each with its function, word and shift fixed at
// compile time, rather than chosen at run time in a loop (bench/README.md).
template <std::size_t... I>
[[gnu::always_inline]] inline void all_steps(std::array<std::uint32_t, 4>& v, const std::array<std::uint32_t, 16>& x,
                                             std::index_sequence<I...>) {
  (step<I>(v, x), ...);
}

}  // namespace

void Md5::transform(const std::uint8_t* block) {
  // The block as sixteen little-endian words: one copy where the machine is
  // little-endian (the compiler turned the byte-by-byte assembly into vector
  // shuffles).
  std::array<std::uint32_t, 16> x;
  std::memcpy(x.data(), block, sizeof x);
  if constexpr (std::endian::native == std::endian::big) {
    for (std::uint32_t& word : x) word = std::byteswap(word);
  }
  std::array<std::uint32_t, 4> v = state_;
  all_steps(v, x, std::make_index_sequence<64>{});
  for (std::size_t i = 0; i < 4; ++i) state_[i] += v[i];
}

void Md5::update(Bytes bytes) {
  // An empty piece adds nothing; a serial of index 0 views no bytes at all,
  // and its null data() may not be handed to memcpy.
  if (bytes.empty()) return;
  total_bytes_ += bytes.size();
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  if (pending_size_ > 0) {
    const std::size_t take = std::min(left, pending_.size() - pending_size_);
    std::memcpy(pending_.data() + pending_size_, data, take);
    pending_size_ += take;
    data += take;
    left -= take;
    if (pending_size_ < pending_.size()) return;
    transform(pending_.data());
    pending_size_ = 0;
  }
  for (; left >= 64; data += 64, left -= 64) transform(data);
  if (left > 0) std::memcpy(pending_.data(), data, left);
  pending_size_ = left;
}

Md5Digest Md5::finish() {
  const std::uint64_t bit_length = total_bytes_ * 8;
  // Padding: one 80h byte, zeros up to 56 mod 64, then the bit length.
  std::array<std::uint8_t, 72> padding{};
  padding[0] = 0x80;
  const std::size_t pad = pending_size_ < 56 ? 56 - pending_size_ : 120 - pending_size_;
  for (std::size_t i = 0; i < 8; ++i) padding[pad + i] = static_cast<std::uint8_t>(bit_length >> (8 * i));
  update(Bytes{padding.data(), pad + 8});
  Md5Digest digest{};
  for (std::size_t i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
  return digest;
}

}  // namespace zim
