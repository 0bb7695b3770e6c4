// The input layout of the table fuzz targets: a seven-byte header that chooses an entry point, then the table bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "firmware/entry_point.h"

namespace zim::fuzz {

// Header bytes: flags, major version, minor version, limit (32 bits,
// little-endian). Flag bit 0 picks a 64-bit "_SM3_" entry point, else a
// 32-bit "_SM_" one, which keeps only the low 16 bits of the limit. With flag
// bit 1 the limit is the table's size less the first limit byte instead, so
// that it falls at or just inside the end of the table bytes.
inline constexpr std::size_t kHeaderSize = 7;
inline constexpr std::uint8_t kSmbios3Flag = 0x01;
inline constexpr std::uint8_t kLimitBelowEndFlag = 0x02;

struct TableInput {
  EntryPointFormat format = EntryPointFormat::Smbios3;
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::uint32_t limit = 0;  // as the entry point stores it
  // An allocation of exactly the table's size, so that AddressSanitizer
  // catches a read one byte past either end.
  std::vector<std::uint8_t> table;
};

// Nullopt when the input is shorter than the header.
std::optional<TableInput> parse_table_input(const std::uint8_t* data, std::size_t size);

// The bytes of an entry-point file for the input's entry point, checksum
// included, as firmware writes them.
std::vector<std::uint8_t> entry_point_file(const TableInput& input);

// The entry point filled in directly, without decoding: any major version,
// 0 and 1 included.
EntryPointInfo entry_point_record(const TableInput& input);

// The fuzz input for a header and table: the inverse of parse_table_input.
std::vector<std::uint8_t> encode_table_input(std::uint8_t flags, std::uint8_t major, std::uint8_t minor,
                                             std::uint32_t limit, const std::vector<std::uint8_t>& table);

}  // namespace zim::fuzz
