// append_text: building a text from pieces, numbers written in decimal.
#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

namespace zim {

inline void append_text(std::string& out, std::string_view text) { out += text; }
inline void append_text(std::string& out, const char* text) { out += text; }

// Decimal, without sign or leading zeros.
template <std::unsigned_integral Number>
void append_text(std::string& out, Number number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

}  // namespace zim
