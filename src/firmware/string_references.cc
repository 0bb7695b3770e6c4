#include "firmware/string_references.h"

#include <cstddef>
#include <iterator>

namespace zim {
namespace {

constexpr std::uint16_t version(std::uint8_t major, std::uint8_t minor) {
  return static_cast<std::uint16_t>(major << 8 | minor);
}

}  // namespace

// Every string-index byte that the walk checks, grouped by type. The order
// within a type is output: the references are looked up in this order, and
// the first one that names no string is the index the error reports. The
// Baseboard's Asset Tag (08h) and Location in Chassis (0Ah) exist only in a
// structure at least 9 and 11 bytes long; a byte beyond the formatted area
// reads as 0 for every reference, which covers that. Types 1, 2 and 3 are
// also decoded (structure_decode.h); the others are only checked.
extern constexpr StringReference kStringReferences[] = {
    // BIOS Information: Vendor, BIOS Version, BIOS Release Date.
    {0, "Bios", 0x04},
    {0, "Bios", 0x05},
    {0, "Bios", 0x08},
    // System Information: Manufacturer, Product Name, Version, Serial Number,
    // then SKU Number and Family.
    {1, "System", 0x04},
    {1, "System", 0x05},
    {1, "System", 0x06},
    {1, "System", 0x07},
    {1, "System", 0x19, version(2, 4)},
    {1, "System", 0x1A, version(2, 4)},
    // Baseboard Information: Asset Tag and Location in Chassis first, then
    // Manufacturer, Product, Version, Serial Number.
    {2, "BaseBoard", 0x08},
    {2, "BaseBoard", 0x0A},
    {2, "BaseBoard", 0x04},
    {2, "BaseBoard", 0x05},
    {2, "BaseBoard", 0x06},
    {2, "BaseBoard", 0x07},
    // System Enclosure or Chassis: the SKU Number first, then Manufacturer,
    // Version, Serial Number, Asset Tag Number.
    {3, "Enclosure", 0x15, version(2, 7), true},
    {3, "Enclosure", 0x04},
    {3, "Enclosure", 0x06},
    {3, "Enclosure", 0x07},
    {3, "Enclosure", 0x08},
    // Processor Information: Socket Designation, Processor Manufacturer,
    // Processor Version, then Serial Number, Asset Tag, Part Number.
    {4, "Processor", 0x04},
    {4, "Processor", 0x07},
    {4, "Processor", 0x10},
    {4, "Processor", 0x20, version(2, 3)},
    {4, "Processor", 0x21, version(2, 3)},
    {4, "Processor", 0x22, version(2, 3)},
    // Cache Information: Socket Designation, not looked into in a 2.0 table.
    {7, "Cache", 0x04, version(2, 1)},
    // Memory Device: Device Locator, Bank Locator, then Manufacturer, Serial
    // Number, Asset Tag, Part Number, then Firmware Version.
    {17, "MemoryDevice", 0x10, version(2, 2)},
    {17, "MemoryDevice", 0x11, version(2, 2)},
    {17, "MemoryDevice", 0x17, version(2, 4)},
    {17, "MemoryDevice", 0x18, version(2, 4)},
    {17, "MemoryDevice", 0x19, version(2, 4)},
    {17, "MemoryDevice", 0x1A, version(2, 4)},
    {17, "MemoryDevice", 0x2B, version(3, 3)},
};

constexpr std::size_t kReferenceCount = std::size(kStringReferences);

// Worked out at compile time from the table.
extern constexpr std::array<StringReferenceRange, 256> kStringReferencesOfType = [] {
  std::array<StringReferenceRange, 256> ranges{};
  for (std::size_t i = 0; i < kReferenceCount; ++i) {
    StringReferenceRange& range = ranges[kStringReferences[i].type];
    if (range.count == 0) range.first = static_cast<std::uint8_t>(i);
    ++range.count;
  }
  return ranges;
}();

extern constexpr std::array<std::uint8_t, 256> kReferenceGroupOfType = [] {
  std::array<std::uint8_t, 256> groups{};
  std::uint8_t group = 0;
  for (const StringReference& reference : kStringReferences) {
    if (groups[reference.type] == 0) groups[reference.type] = ++group;
  }
  return groups;
}();

namespace {

constexpr bool each_type_in_one_run() {
  for (std::size_t i = 0; i < kReferenceCount; ++i) {
    const StringReferenceRange range = kStringReferencesOfType[kStringReferences[i].type];
    if (i < range.first || i >= range.first + range.count) return false;
  }
  return true;
}
static_assert(each_type_in_one_run(), "the references of a type must stand together");

constexpr bool plans_hold_every_type() {
  std::size_t types = 0;
  for (const StringReferenceRange range : kStringReferencesOfType) {
    if (range.count > ReferencePlan{}.places.size()) return false;
    if (range.count > 0) ++types;
  }
  return types < kReferenceGroups;
}
static_assert(plans_hold_every_type(), "a plan holds 8 references, and there are 7 groups");

// Where a reference's index byte lies in the view's formatted area (its
// SMBIOS offset less the 4-byte header).
std::size_t reference_place(const StructureView& view, const StringReference& reference) {
  const std::size_t place = reference.offset - 4u;
  if (!reference.after_contained_elements) return place;
  const Bytes area = view.formatted;
  const auto byte_at = [area](std::size_t i) -> std::size_t { return i < area.size() ? area[i] : 0; };
  return place + byte_at(0x13 - 4) * byte_at(0x14 - 4);
}

// A reference's index byte in the view: 0 where it lies beyond the formatted
// area or the table's version predates it, which names the empty text;
// kBeyondTheStructure for an Enclosure SKU Number beyond the area.
constexpr unsigned kBeyondTheStructure = 256;
unsigned reference_index(const StructureView& view, const StringReference& reference) {
  if ((view.major << 8 | view.minor) < reference.since) return 0;
  const std::size_t place = reference_place(view, reference);
  if (place < view.formatted.size()) return view.formatted[place];
  return reference.after_contained_elements ? kBeyondTheStructure : 0;
}

// The plans of a table of one version.
constexpr ReferencePlans plans_at(unsigned version) {
  ReferencePlans plans{};
  for (const StringReference& reference : kStringReferences) {
    ReferencePlan& plan = plans[kReferenceGroupOfType[reference.type]];
    plan.type = reference.type;
    if (reference.after_contained_elements) plan.ordered = true;
    if (plan.ordered || version < reference.since) continue;
    const auto place = static_cast<std::uint8_t>(reference.offset - 4u);
    plan.places[plan.count++] = place;
    plan.reach = std::max(plan.reach, static_cast<std::uint8_t>(place + 1));
  }
  for (ReferencePlan& plan : plans) {
    for (std::size_t i = plan.count; i < plan.places.size(); ++i) plan.places[i] = plan.places[0];
  }
  return plans;
}

// The versions from which a reference is looked up, each once, in rising
// order: the tables between two of them check the same references.
struct VersionClasses {
  std::array<std::uint16_t, kReferenceCount + 1> since{};
  std::size_t count = 0;
};
constexpr VersionClasses kVersionClasses = [] {
  VersionClasses classes;
  classes.since[classes.count++] = 0;
  for (const StringReference& reference : kStringReferences) {
    std::size_t i = 0;
    while (i < classes.count && classes.since[i] < reference.since) ++i;
    if (i < classes.count && classes.since[i] == reference.since) continue;
    for (std::size_t j = classes.count++; j > i; --j) classes.since[j] = classes.since[j - 1];
    classes.since[i] = reference.since;
  }
  return classes;
}();

// The plans of every class, worked out at compile time.
constexpr auto kPlansOfClass = [] {
  std::array<ReferencePlans, kVersionClasses.since.size()> plans{};
  for (std::size_t i = 0; i < kVersionClasses.count; ++i) plans[i] = plans_at(kVersionClasses.since[i]);
  return plans;
}();

}  // namespace

const ReferencePlans& reference_plans(std::uint8_t major, std::uint8_t minor) {
  const unsigned version = major << 8 | minor;
  std::size_t i = 0;
  while (i + 1 < kVersionClasses.count && kVersionClasses.since[i + 1] <= version) ++i;
  return kPlansOfClass[i];
}

std::string_view kind_text(std::uint8_t type) {
  const auto references = string_references_of(type);
  return references.empty() ? std::string_view{} : references.front().kind_text;
}

std::optional<StructureError> reference_error(const StructureView& view, std::uint32_t string_count) {
  for (const StringReference& reference : string_references_of(view.type)) {
    const unsigned index = reference_index(view, reference);
    if (index == kBeyondTheStructure) {
      return StructureError::overrun(static_cast<std::uint32_t>(reference_place(view, reference)), 1);
    }
    if (index > string_count) {
      return StructureError::bad_index(reference.kind_text, view.handle, static_cast<std::uint8_t>(index));
    }
  }
  return std::nullopt;
}

}  // namespace zim
