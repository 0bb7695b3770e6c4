#include "identity/hex_text.h"

#include <cstring>

namespace zim {
namespace {

// The two digits of every byte value, made at compile time: one load a byte
// instead of two nibble lookups.
using DigitPairs = std::array<std::array<char, 2>, 256>;

constexpr DigitPairs digit_pairs(const char (&digits)[17]) {
  DigitPairs pairs{};
  for (std::size_t byte = 0; byte < pairs.size(); ++byte) pairs[byte] = {digits[byte >> 4], digits[byte & 0x0F]};
  return pairs;
}

constexpr DigitPairs kLowerPairs = digit_pairs("0123456789abcdef");
constexpr DigitPairs kUpperPairs = digit_pairs("0123456789ABCDEF");

}  // namespace

HexText hex_text(std::span<const std::uint8_t, 16> bytes, HexCase letter_case) {
  const DigitPairs& pairs = letter_case == HexCase::Lower ? kLowerPairs : kUpperPairs;
  HexText text;
  for (std::size_t i = 0; i < bytes.size(); ++i) std::memcpy(&text.digits[2 * i], pairs[bytes[i]].data(), 2);
  return text;
}

}  // namespace zim
