// HexText: sixteen bytes (a digest or a UUID) as 32 hexadecimal digits, two per byte, high nibble first, held by value.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zim {

enum class HexCase { Lower, Upper };

// The digits live in the value itself, not in a std::string on the heap.
struct HexText {
  std::array<char, 32> digits{};

  std::string_view view() const { return {digits.data(), digits.size()}; }
  operator std::string_view() const { return view(); }
  // For callers that keep the text.
  operator std::string() const { return std::string(view()); }

  friend bool operator==(const HexText& text, std::string_view other) { return text.view() == other; }
};

HexText hex_text(std::span<const std::uint8_t, 16> bytes, HexCase letter_case);

}  // namespace zim
