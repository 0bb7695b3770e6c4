// The string-index bytes that each structure type must resolve, as one table, and the check of a structure against it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/bytes.h"
#include "firmware/structure_view.h"
#include "firmware/smbios_version.h"
#include "firmware/structure_error.h"

namespace zim {

// One string-index byte that a structure of `type` must resolve.
struct StringReference {
  std::uint8_t type;
  std::string_view kind_text;  // the structure's name in a BadStringIndex
  std::uint8_t offset;         // SMBIOS offset of the index byte
  SmbiosVersion since{};       // looked up from this version on; 0.0 for always
  // The byte follows the contained elements, further on than `offset` by
  // their n x m bytes (contained_elements_size): its place is known only
  // with the structure in hand.
  bool after_contained_elements = false;
};

// Every string-index byte that the walk checks, grouped by type. The order
// within a type is output: the references are looked up in this order, and
// the first one that names no string is the index the error reports. The
// Baseboard's Asset Tag (08h) and Location in Chassis (0Ah) exist only in a
// structure at least 9 and 11 bytes long; a byte beyond the formatted area
// reads as 0 for every reference, which covers that. Of the strings, the
// tool reads the Serial Number of types 1, 2 and 3 (identity_fields.h); the
// others are only checked.
inline constexpr std::uint8_t kSerialNumberOffset = 0x07;
inline constexpr StringReference kStringReferences[] = {
    // BIOS Information: Vendor, BIOS Version, BIOS Release Date.
    {0, "Bios", 0x04},
    {0, "Bios", 0x05},
    {0, "Bios", 0x08},
    // System Information: Manufacturer, Product Name, Version, Serial Number,
    // then SKU Number and Family.
    {1, "System", 0x04},
    {1, "System", 0x05},
    {1, "System", 0x06},
    {1, "System", kSerialNumberOffset},
    {1, "System", 0x19, {2, 4}},
    {1, "System", 0x1A, {2, 4}},
    // Baseboard Information: Asset Tag and Location in Chassis first, then
    // Manufacturer, Product, Version, Serial Number.
    {2, "BaseBoard", 0x08},
    {2, "BaseBoard", 0x0A},
    {2, "BaseBoard", 0x04},
    {2, "BaseBoard", 0x05},
    {2, "BaseBoard", 0x06},
    {2, "BaseBoard", kSerialNumberOffset},
    // System Enclosure or Chassis: the SKU Number first, then Manufacturer,
    // Version, Serial Number, Asset Tag Number. The SKU Number's byte must lie
    // inside the formatted area: beyond it, the structure fails with a
    // StructureOverrun before any of its strings is looked up.
    {3, "Enclosure", 0x15, {2, 7}, true},
    {3, "Enclosure", 0x04},
    {3, "Enclosure", 0x06},
    {3, "Enclosure", kSerialNumberOffset},
    {3, "Enclosure", 0x08},
    // Processor Information: Socket Designation, Processor Manufacturer,
    // Processor Version, then Serial Number, Asset Tag, Part Number.
    {4, "Processor", 0x04},
    {4, "Processor", 0x07},
    {4, "Processor", 0x10},
    {4, "Processor", 0x20, {2, 3}},
    {4, "Processor", 0x21, {2, 3}},
    {4, "Processor", 0x22, {2, 3}},
    // Cache Information: Socket Designation, not looked into in a 2.0 table.
    {7, "Cache", 0x04, {2, 1}},
    // Memory Device: Device Locator, Bank Locator, then Manufacturer, Serial
    // Number, Asset Tag, Part Number, then Firmware Version.
    {17, "MemoryDevice", 0x10, {2, 2}},
    {17, "MemoryDevice", 0x11, {2, 2}},
    {17, "MemoryDevice", 0x17, {2, 4}},
    {17, "MemoryDevice", 0x18, {2, 4}},
    {17, "MemoryDevice", 0x19, {2, 4}},
    {17, "MemoryDevice", 0x1A, {2, 4}},
    {17, "MemoryDevice", 0x2B, {3, 3}},
};

// Where each type's references lie in the table, worked out at compile time.
struct StringReferenceRange {
  std::uint8_t first = 0;
  std::uint8_t count = 0;
};
inline constexpr std::array<StringReferenceRange, 256> kStringReferencesOfType = [] {
  std::array<StringReferenceRange, 256> ranges{};
  for (std::size_t i = 0; i < std::size(kStringReferences); ++i) {
    StringReferenceRange& range = ranges[kStringReferences[i].type];
    if (range.count == 0) range.first = static_cast<std::uint8_t>(i);
    ++range.count;
  }
  return ranges;
}();

// The references of one type, in the order they are looked up, which decides
// the index a BadStringIndex reports. Empty for a type that cannot fail once
// it is framed.
constexpr std::span<const StringReference> string_references_of(std::uint8_t type) {
  const StringReferenceRange range = kStringReferencesOfType[type];
  return std::span{kStringReferences}.subspan(range.first, range.count);
}

// The name a BadStringIndex gives a structure of `type`: "System" for 1 and
// so on; empty for a type without references.
constexpr std::string_view kind_text(std::uint8_t type) {
  const auto references = string_references_of(type);
  return references.empty() ? std::string_view{} : references.front().kind_text;
}

// The bytes of an Enclosure's contained elements: n x m, n and m the bytes at
// 13h and 14h, each 0 where the formatted area is too short to hold it.
std::size_t contained_elements_size(Bytes formatted);

// Where a reference's index byte lies in the view's formatted area (its
// SMBIOS offset less the 4-byte header), or nullopt where the table's
// version predates the reference. The place may lie beyond the area.
std::optional<std::size_t> reference_place(const StructureView& view, const StringReference& reference);

// How a walk checks the references of a type in a table of one class:
// not at all (the type has none from that version on); by a plan of fixed
// places (ReferencePlan); or one by one in the table's order, with the
// structure in hand, where a place moves with the contained elements.
enum class ReferenceCheck : std::uint8_t { None, Planned, InOrder };
constexpr ReferenceCheck reference_check(std::uint8_t type, SmbiosVersion version) {
  ReferenceCheck check = ReferenceCheck::None;
  for (const StringReference& reference : string_references_of(type)) {
    if (version < reference.since) continue;
    if (reference.after_contained_elements) return ReferenceCheck::InOrder;
    check = ReferenceCheck::Planned;
  }
  return check;
}

// The fixed places of a type's references in a table of one class, so that
// they are read with no version test and, in a structure long enough, no
// bounds test a reference.
struct ReferencePlan {
  std::uint8_t count = 0;
  // A formatted area this long holds every index byte: the largest place + 1.
  std::uint8_t reach = 0;
  // Places in the formatted area (SMBIOS offset less the 4-byte header);
  // those past `count` repeat the first, which changes no maximum, so that
  // an area long enough takes all eight with no branch.
  std::array<std::uint8_t, 8> places{};
  // Whether an index byte of the area is above `strings`; one beyond the
  // area reads as 0.
  bool names_a_missing_string(const std::uint8_t* area, std::size_t size, std::uint32_t strings) const {
    return strings <= 255 && largest_index(area, size) > strings;
  }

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

// The checked types by group, from 1 in the table's order; 0 for a type that
// cannot fail once it is framed.
inline constexpr std::array<std::uint8_t, 256> kReferenceGroupOfType = [] {
  std::array<std::uint8_t, 256> groups{};
  std::uint8_t group = 0;
  for (const StringReference& reference : kStringReferences) {
    if (groups[reference.type] == 0) groups[reference.type] = ++group;
  }
  return groups;
}();
inline constexpr std::size_t kReferenceGroups = 8;

// The plans of the groups in a table of `version` (plans[0] unused; a group
// checked in order, or not at all, has an empty plan). Worked out at compile
// time for each class of versions (structure_walk.h), not as a walk starts.
using ReferencePlans = std::array<ReferencePlan, kReferenceGroups>;
constexpr ReferencePlans reference_plans(SmbiosVersion version) {
  ReferencePlans plans{};
  for (const StringReference& reference : kStringReferences) {
    if (reference_check(reference.type, version) != ReferenceCheck::Planned || version < reference.since) continue;
    ReferencePlan& plan = plans[kReferenceGroupOfType[reference.type]];
    const auto place = static_cast<std::uint8_t>(reference.offset - 4u);
    plan.places[plan.count++] = place;
    plan.reach = std::max(plan.reach, static_cast<std::uint8_t>(place + 1));
  }
  for (ReferencePlan& plan : plans) {
    for (std::size_t i = plan.count; i < plan.places.size(); ++i) plan.places[i] = plan.places[0];
  }
  return plans;
}

// The error of a structure: the first reference in the table's order that
// names no string, as a BadStringIndex, or, before it, an index byte that
// follows the contained elements and lies beyond the formatted area, as a
// StructureOverrun of length 1 at the byte's place counted from the end of
// the header; nullopt where every reference resolves.
std::optional<StructureError> reference_error(const StructureView& view, std::uint32_t string_count);

}  // namespace zim
