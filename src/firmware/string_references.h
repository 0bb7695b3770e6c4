// The string-index bytes that each structure type must resolve, as one table, and the check of a structure against it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "firmware/smbios_structure.h"
#include "firmware/structure_error.h"
#include "firmware/structure_types.h"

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

// The table itself and where each type's references lie in it
// (string_references.cc).
struct StringReferenceRange {
  std::uint8_t first = 0;
  std::uint8_t count = 0;
};
extern const StringReference kStringReferences[];
extern const std::array<StringReferenceRange, 256> kStringReferencesOfType;
// The types that have references.
extern const StructureTypes kCheckedTypes;

// The references of one type, in the order they are looked up, which decides
// the index a BadStringIndex reports. Empty for a type that cannot fail once
// it is framed.
inline std::span<const StringReference> string_references_of(std::uint8_t type) {
  const StringReferenceRange range = kStringReferencesOfType[type];
  return {kStringReferences + range.first, range.count};
}

// The name a BadStringIndex gives a structure of `type`: "System" for 1 and
// so on; empty for a type without references.
std::string_view kind_text(std::uint8_t type);

// Whether every reference of the view's type names one of the string_count
// strings of its string set, tested on the largest index; true is certain,
// false sends the structure to reference_error, which looks in order. An
// Enclosure SKU Number, whose place depends on two other bytes, always goes
// there. Testing the plain bytes alone, with no call per reference, took the
// walk over the 1 MiB table from 3.18 to 2.85 million instructions.
inline bool references_resolve(const StructureView& view, std::uint32_t string_count) {
  const unsigned version = view.major << 8 | view.minor;
  const Bytes area = view.formatted;
  unsigned largest = 0;
  for (const StringReference& reference : string_references_of(view.type)) {
    if (reference.after_contained_elements) return false;
    const std::size_t place = reference.offset - 4u;
    if (version >= reference.since && place < area.size()) largest = std::max<unsigned>(largest, area[place]);
  }
  return largest <= string_count;
}

// The error of a structure that references_resolve did not pass: the first
// reference in the table's order that names no string, as a BadStringIndex,
// or, before it, an Enclosure SKU Number beyond the formatted area, as a
// StructureOverrun with the byte's place counted from the end of the header;
// nullopt where every reference resolves.
std::optional<StructureError> reference_error(const StructureView& view, std::uint32_t string_count);

}  // namespace zim
