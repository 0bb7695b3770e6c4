#include "firmware/string_references.h"

namespace zim {
namespace {

constexpr bool each_type_in_one_run() {
  for (std::size_t i = 0; i < std::size(kStringReferences); ++i) {
    // Rows of types 1, 2, 1 would give type 1 first 0 and count 2, so row 2 falls outside.
    const StringReferenceRange range = kStringReferencesOfType[kStringReferences[i].type];
    if (i < range.first || i >= std::size_t{range.first} + range.count) return false;
  }
  return true;
}
static_assert(each_type_in_one_run(), "the references of a type must stand together");

constexpr bool plans_hold_every_type() {
  std::size_t types = 0;
  for (unsigned type = 0; type < 256; ++type) {
    const std::size_t count = string_references_of(static_cast<std::uint8_t>(type)).size();
    if (count > ReferencePlan{}.places.size()) return false;
    if (count > 0) ++types;
  }
  // Strictly less, since group 0 stands for types without references.
  return types < kReferenceGroups;
}
static_assert(plans_hold_every_type(), "a plan holds 8 references, and there are 7 groups");

// A reference's index byte in the view: 0 where it lies beyond the formatted
// area or the table's version predates it, which names the empty text;
// kBeyondTheStructure for a byte after the contained elements beyond the area.
constexpr unsigned kBeyondTheStructure = 256;
unsigned reference_index(const StructureView& view, const StringReference& reference) {
  const auto place = reference_place(view, reference);
  if (!place) return 0;
  if (*place < view.formatted.size()) return view.formatted[*place];
  return reference.after_contained_elements ? kBeyondTheStructure : 0;
}

}  // namespace

std::size_t contained_elements_size(Bytes formatted) {
  const auto byte_at = [formatted](std::size_t offset) -> std::size_t {
    return offset - 4 < formatted.size() ? formatted[offset - 4] : 0;
  };
  return byte_at(0x13) * byte_at(0x14);
}

std::optional<std::size_t> reference_place(const StructureView& view, const StringReference& reference) {
  if (view.version < reference.since) return std::nullopt;
  const std::size_t place = reference.offset - 4u;
  return reference.after_contained_elements ? place + contained_elements_size(view.formatted) : place;
}

std::optional<StructureError> reference_error(const StructureView& view, std::uint32_t string_count) {
  for (const StringReference& reference : string_references_of(view.type)) {
    const unsigned index = reference_index(view, reference);
    // Tested first: 256 would otherwise pass for a too-large index and be reported as 0.
    if (index == kBeyondTheStructure) {
      return StructureError::overrun(static_cast<std::uint32_t>(*reference_place(view, reference)), 1);
    }
    // Strings count from 1, so 0 never fails; with 2 strings, 3 does.
    if (index > string_count) {
      return StructureError::bad_index(reference.kind_text, view.handle, static_cast<std::uint8_t>(index));
    }
  }
  return std::nullopt;
}

}  // namespace zim
