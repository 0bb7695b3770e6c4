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

// Decodes types 1, 2 and 3, checks the string indexes of types 0, 4, 7 and
// 17, and passes every other type on as an OtherStructure. string_count is
// the number of strings in the view's string set, which the walk counts while
// framing the structure. The result is the walk step's item, built in place:
// most structures of a table are neither copied nor moved. It always holds a
// structure or an error.
std::optional<std::expected<SmbiosStructure, StructureError>> decode_structure_item(const StructureView& view,
                                                                                    std::uint32_t string_count);

}  // namespace zim
