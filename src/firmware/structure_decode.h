// Decoding a structure that a walk yielded: its strings, and the fields of the System, Baseboard and Enclosure kinds.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "firmware/smbios_structure.h"
#include "firmware/structure_error.h"

namespace zim {

// The text that a string-index byte names in the view's string set. Index 0
// is the empty text; an index past the last string is a BadStringIndex.
std::expected<Text, StructureError> structure_string(const StructureView& view, std::uint8_t index);

// The fields of a structure of type 1, 2 or 3 that a walk yielded. The walk
// has checked its string references, so decoding cannot fail. A field that
// does not lie wholly inside the formatted area is absent (a string index
// there reads as 0, the empty text); it is never read from what follows.
SystemInfo decode_system(const StructureView& view);
BaseboardInfo decode_baseboard(const StructureView& view);
EnclosureInfo decode_enclosure(const StructureView& view);

// The Serial Number (07h) that all three kinds hold, alone: what
// decode_system(view).serial_number and its kin give, without the other
// fields' lookups.
Text serial_number(const StructureView& view);

// The UUID (08h-17h) of a System structure alone, from SMBIOS 2.1 on and
// where the formatted area holds it: what decode_system(view).uuid gives,
// without the six string lookups (1,195 to about 10 instructions a System
// structure).
std::optional<std::span<const std::uint8_t, 16>> system_uuid_field(const StructureView& view);

// The structure as its kind: one of the three above, or OtherStructure for
// any other type.
SmbiosStructure decode_structure(const StructureView& view);

}  // namespace zim
