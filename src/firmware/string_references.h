// The string-index bytes that each structure type must resolve, as one table, and the check of a structure against it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "firmware/smbios_structure.h"
#include "firmware/structure_error.h"

namespace zim {

// One string-index byte that a structure of `type` must resolve.
struct StringReference {
  std::uint8_t type;
  std::string_view kind_text;  // the structure's name in a BadStringIndex
  std::uint8_t offset;         // SMBIOS offset of the index byte
  // The SMBIOS version from which the byte is looked up, major << 8 | minor;
  // 0 for always.
  std::uint16_t since = 0;
  // The Enclosure's SKU Number, which follows the contained elements: its
  // byte lies at offset + n * m (n, m the bytes at 13h and 14h).
  bool after_contained_elements = false;
};

// The references of one type, in the order they are looked up, which decides
// the index a BadStringIndex reports. Empty for a type that cannot fail once
// it is framed.
std::span<const StringReference> string_references_of(std::uint8_t type);

// The name a BadStringIndex gives a structure of `type`: "System" for 1 and
// so on; empty for a type without references.
std::string_view kind_text(std::uint8_t type);

// The step's error for a framed structure whose string set holds
// string_count strings: the first reference, in the table's order, that
// names no string; or, from 2.7 on, a StructureOverrun for an Enclosure SKU
// Number beyond the formatted area. An index byte beyond the formatted area
// reads as 0, which names the empty text. Nullopt when every reference
// resolves.
std::optional<StructureError> check_string_references(const StructureView& view, std::uint32_t string_count);

}  // namespace zim
