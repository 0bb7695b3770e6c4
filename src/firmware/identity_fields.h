// What the tool reads of a structure that a walk yielded: a string by its index, the Serial Number of the System, Baseboard and Enclosure, and the System UUID.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "firmware/structure_error.h"
#include "firmware/structure_view.h"

namespace zim {

// The text that a string-index byte names in the view's string set. Index 0
// is the empty text; an index past the last string is a BadStringIndex.
std::expected<Text, StructureError> structure_string(const StructureView& view, std::uint8_t index);

// The Serial Number of a System, Baseboard or Enclosure structure, the
// string its index byte at kSerialNumberOffset names (string_references.h):
// the empty text where that byte lies beyond the formatted area or is 0.
// The walk has checked the reference, so the lookup cannot fail.
Text serial_number(const StructureView& view);

// The UUID of a System structure (08h-17h), from SMBIOS 2.1 on and where the
// formatted area holds it; a view into the table bytes.
std::optional<std::span<const std::uint8_t, 16>> system_uuid_field(const StructureView& view);

}  // namespace zim
