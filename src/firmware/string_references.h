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

// The references of one type as a walk checks them in a table of one
// version: where their index bytes lie, so that the largest index is taken
// with no version test and, in a structure long enough, no bounds test a
// reference; at most 8 a type. A type-17 structure costs 34 instructions
// here; with a bounds test a reference, 1m-memory went from 0.99 to 1.18
// walk instructions a byte.
struct ReferencePlan {
  std::uint8_t type = 0;
  std::uint8_t count = 0;
  // A formatted area this long holds every index byte: the largest place + 1.
  std::uint8_t reach = 0;
  // The references start with an Enclosure SKU Number, whose place moves
  // with the contained elements: the ordered lookup checks them at once.
  bool ordered = false;
  // Places in the formatted area (SMBIOS offset less the 4-byte header);
  // those past `count` repeat the first, which changes no maximum.
  std::array<std::uint8_t, 8> places{};

  // The largest index byte in the area; one beyond the area reads as 0.
  unsigned largest_index(const std::uint8_t* area, std::size_t size) const {
    unsigned largest = 0;
    if (size >= reach) {
      for (const std::uint8_t place : places) largest = std::max<unsigned>(largest, area[place]);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        if (places[i] < size) largest = std::max<unsigned>(largest, area[places[i]]);
      }
    }
    return largest;
  }
};

// The checked types by group, from 1 in the table's order (0 for a type that
// cannot fail once it is framed), and the plans of the groups for a table of
// version major.minor; plans[0] is unused. A group's plan is empty where the
// version predates all its references. The plans of each class of versions
// are worked out at compile time (1,000 instructions less a walk than
// resolving the versions as it starts).
inline constexpr std::size_t kReferenceGroups = 8;
extern const std::array<std::uint8_t, 256> kReferenceGroupOfType;
using ReferencePlans = std::array<ReferencePlan, kReferenceGroups>;
const ReferencePlans& reference_plans(std::uint8_t major, std::uint8_t minor);

// The error of a structure whose plan failed, or of an ordered type: the first
// reference in the table's order that names no string, as a BadStringIndex,
// or, before it, an Enclosure SKU Number beyond the formatted area, as a
// StructureOverrun with the byte's place counted from the end of the header;
// nullopt where every reference resolves.
std::optional<StructureError> reference_error(const StructureView& view, std::uint32_t string_count);

}  // namespace zim
