// Decoding a framed structure: string lookups and the fields of the System, Baseboard and Enclosure kinds.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "firmware/smbios_structure.h"

namespace zim {

// The text that a string-index byte names in the view's string set. Index 0
// is the empty text; an index past the last string is a BadStringIndex.
std::expected<Text, StructureError> structure_string(const StructureView& view, std::uint8_t index);

// Decodes types 1, 2 and 3, looks up the strings of types 0, 4, 7 and 17, and
// passes every other type on as an OtherStructure.
std::expected<SmbiosStructure, StructureError> decode_structure(const StructureView& view);
// The same, given the number of non-empty strings in the view's string set,
// as the walk counts them while framing the structure.
std::expected<SmbiosStructure, StructureError> decode_structure(const StructureView& view, std::uint32_t string_count);

// The same again, built in place as the walk step's item, which the walk
// returns as it is: most structures of a table are neither copied nor moved.
std::optional<std::expected<SmbiosStructure, StructureError>> decode_structure_item(const StructureView& view,
                                                                                    std::uint32_t string_count);

}  // namespace zim
