// What a walk must say of a framed structure's string references, for the unit tests and the walk fuzzer: the DMTF field tables (dmtf_string_fields.h) under the tool's own rules, stated here apart from the product's table (its lookup order, the Cache and Memory Device fields looked up one version late, the names and texts of its errors).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "support/dmtf_string_fields.h"

namespace zim::test {

// The tool's rule: the name a BadStringIndex gives a structure of `type`,
// empty for a type that cannot fail once it is framed.
std::string_view structure_kind_text(std::uint8_t type);

// One string-index byte that a structure must resolve, where this
// structure's bytes put it (SMBIOS offset, counted from the type byte).
struct ReferenceAt {
  std::string_view name;
  std::size_t offset;
};

// Everything a walk must check of one framed structure in a table of
// `version`, in the order the tool checks them.
struct ExpectedReferences {
  // From 2.7 on, an Enclosure whose SKU Number byte lies at or beyond the
  // end of its formatted area: the place of that byte counted from the end
  // of the header. The structure fails with it before any index is read.
  std::optional<std::size_t> sku_beyond;
  std::vector<ReferenceAt> references;
};
// `formatted` is the formatted area after the 4-byte header, as a
// StructureView holds it.
ExpectedReferences expected_references(std::uint8_t type, SmbiosVersion version, Bytes formatted);

// The strings of a string set: the non-empty pieces between zero bytes.
std::vector<Bytes> string_pieces(Bytes strings);

// The text of the error that the walk must yield for one framed structure
// (its formatted area after the header and its string set), or nullopt
// where every reference resolves.
std::optional<std::string> expected_reference_error(std::uint8_t type, std::uint16_t handle, SmbiosVersion version,
                                                    Bytes formatted, Bytes strings);

// The tool's error texts.
std::string overrun_text(std::uint64_t offset, unsigned length);
std::string unterminated_text(std::uint64_t offset);
std::string bad_index_text(std::string_view kind, unsigned handle, unsigned index);

}  // namespace zim::test
