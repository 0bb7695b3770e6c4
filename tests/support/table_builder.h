// Building SMBIOS entry points and structure tables byte by byte for tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "firmware/entry_point.h"

namespace zim::test {

using ByteVector = std::vector<std::uint8_t>;

// One structure: the formatted fields after the 4-byte header, by index
// (SMBIOS offset k is fields[k - 4]), and its strings.
struct TestStructure {
  std::uint8_t type = 0;
  std::uint16_t handle = 0;
  ByteVector fields;
  std::vector<std::string> strings;
  std::optional<std::uint8_t> length;  // overrides 4 + fields.size()
  // The string set as raw bytes, in place of strings (for stray zeros).
  std::optional<std::string> raw_strings;
};

ByteVector structure_bytes(const TestStructure& structure);
ByteVector table_bytes(const std::vector<TestStructure>& structures);

// A formatted area of `length` bytes (header included), zero-filled, with the
// bytes at SMBIOS offsets set as given.
ByteVector fields_of(std::uint8_t length, std::initializer_list<std::pair<std::size_t, std::uint8_t>> set);

using UuidBytes = std::array<std::uint8_t, 16>;

// Type 1 of length 27 (the 2.4 layout): strings manufacturer 1, product 2,
// version 3, serial `serial_index`; UUID at 08h.
TestStructure system_structure(std::uint16_t handle, std::vector<std::string> strings, std::uint8_t serial_index,
                               const UuidBytes& uuid = {});
// Type 2 of length 8 unless given: serial at index `serial_index`.
TestStructure baseboard_structure(std::uint16_t handle, std::vector<std::string> strings, std::uint8_t serial_index,
                                  std::uint8_t length = 8);
// Type 3 of length 22 (the 2.7 layout with no contained elements).
TestStructure enclosure_structure(std::uint16_t handle, std::vector<std::string> strings, std::uint8_t serial_index,
                                  std::uint8_t length = 22);
TestStructure end_of_table(std::uint16_t handle = 0xFEFF);

// Sets the checksum byte of an entry point so that its bytes, as many as its
// length byte says, sum to zero.
void fix_checksum(ByteVector& entry_point);

// Entry points with a correct checksum.
ByteVector smbios2_entry_point(std::uint8_t major, std::uint8_t minor, std::uint16_t table_length);
ByteVector smbios3_entry_point(std::uint8_t major, std::uint8_t minor, std::uint32_t max_size);

// A decoded entry point of the given version and limit, for walks.
EntryPointInfo entry_point_info(std::uint8_t major, std::uint8_t minor, std::uint32_t limit);

}  // namespace zim::test
