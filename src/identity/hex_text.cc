#include "identity/hex_text.h"

namespace zim {

std::string hex_text(Bytes bytes, HexCase letter_case) {
  const char* const digits = letter_case == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

}  // namespace zim
