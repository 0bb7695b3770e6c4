// MD5 message digest as RFC 1321 defines it, fed in pieces.
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.h"

namespace zim {

using Md5Digest = std::array<std::uint8_t, 16>;

class Md5 {
 public:
  void update(Bytes bytes);
  // The digest of everything fed so far, in RFC 1321's output byte order.
  Md5Digest finish();

 private:
  void transform(const std::uint8_t* block);

  std::array<std::uint32_t, 4> state_{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_size_ = 0;
  std::uint64_t total_bytes_ = 0;
};

}  // namespace zim
