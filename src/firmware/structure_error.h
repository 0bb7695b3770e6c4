// StructureError: the failures a structure walk yields, with their fixed texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zim {

// StructureOverrun and StringSetUnterminated raised while framing a
// structure end the walk; BadStringIndex, and the StructureOverrun of an
// Enclosure's SKU Number, are raised after the walk has moved past the
// structure.
struct StructureError {
  enum class Kind : std::uint8_t { StructureOverrun, StringSetUnterminated, BadStringIndex };
  Kind kind = Kind::StructureOverrun;
  std::uint8_t length = 0;     // StructureOverrun
  std::uint8_t index = 0;      // BadStringIndex
  std::uint16_t handle = 0;    // BadStringIndex
  std::uint32_t offset = 0;    // StructureOverrun, StringSetUnterminated
  std::string_view kind_text;  // BadStringIndex: "System", "BaseBoard", ...

  static StructureError overrun(std::uint32_t offset, std::uint8_t length) {
    return {.kind = Kind::StructureOverrun, .length = length, .offset = offset, .kind_text = {}};
  }
  static StructureError unterminated(std::uint32_t offset) {
    return {.kind = Kind::StringSetUnterminated, .offset = offset, .kind_text = {}};
  }
  static StructureError bad_index(std::string_view kind_text, std::uint16_t handle, std::uint8_t index) {
    return {.kind = Kind::BadStringIndex, .index = index, .handle = handle, .kind_text = kind_text};
  }

  std::string text() const;
};

// Appends the error's text, for log records.
void append_text(std::string& out, const StructureError& error);

}  // namespace zim
