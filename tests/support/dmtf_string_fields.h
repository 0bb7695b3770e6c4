// What the DMTF SMBIOS standard's field tables say of the string fields of the structure types the walk checks: their offsets and the versions that introduced them. The tool's own rules over them are string_reference_oracle.h's.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace zim::test {

// An SMBIOS version, as an entry point gives it.
struct SmbiosVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  friend auto operator<=>(const SmbiosVersion&, const SmbiosVersion&) = default;
};

// One string field of a structure type, as the DMTF standard tables it: the
// SMBIOS offset of its index byte and the version that introduced the field.
struct StringField {
  std::uint8_t type;
  std::string_view name;
  std::uint8_t offset;
  SmbiosVersion introduced;
};

// The string fields of types 0, 1, 2, 3, 4, 7 and 17, each type's in the
// standard's offset order.
const std::vector<StringField>& dmtf_string_fields();

// The Enclosure's SKU Number (type 3): tabled at 15h, it follows the n
// contained element records of m bytes (n at 13h, m at 14h), so that its
// index byte lies at 15h + n * m. A count beyond the formatted area reads
// as 0.
inline constexpr std::uint8_t kEnclosureType = 3;
inline constexpr std::uint8_t kEnclosureSkuTabledAt = 0x15;
std::size_t enclosure_sku_offset(Bytes formatted);

// The byte at an SMBIOS offset of the formatted area (after the 4-byte
// header); 0 beyond it.
std::size_t byte_at(Bytes formatted, std::size_t offset);

}  // namespace zim::test
