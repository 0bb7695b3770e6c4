// Building SMBIOS entry points and structure tables byte by byte: for the tests, the fuzz seeds and input, the benchmark tables and the bundled sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

  // Little-endian values at an SMBIOS offset inside the fields (offset 4 is
  // fields[0]); each returns the structure, so that calls chain.
  TestStructure& byte(std::size_t offset, std::uint8_t value);
  TestStructure& word(std::size_t offset, std::uint16_t value);
  TestStructure& dword(std::size_t offset, std::uint32_t value);
  TestStructure& qword(std::size_t offset, std::uint64_t value);
  // Adds a string and stores its number (from 1) at the offset.
  TestStructure& text(std::size_t offset, std::string_view value);
  // Adds a string that no field refers to (OEM strings, configuration options).
  TestStructure& extra_text(std::string_view value);
};

// A structure with a zero-filled formatted area of `length` bytes, header
// included, and no strings: fill it in with the setters above.
TestStructure structure_of(std::uint8_t type, std::uint8_t length, std::uint16_t handle);

// The bytes a structure takes in a table, and appending them.
std::size_t structure_size(const TestStructure& structure);
void append_structure(ByteVector& out, const TestStructure& structure);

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

// The byte that makes the given bytes and itself sum to zero modulo 256.
std::uint8_t checksum_byte(std::span<const std::uint8_t> bytes);

// Sets the checksum byte of an entry point so that its bytes, as many as its
// length byte says, sum to zero.
void fix_checksum(ByteVector& entry_point);

// What an entry point says; the builder adds the anchors, the length, the
// entry-point revision 1 of a 64-bit point, the BCD revision of a 32-bit one,
// and right checksums.
struct EntryPointFields {
  EntryPointFormat format = EntryPointFormat::Smbios3;
  std::uint8_t major = 3;
  std::uint8_t minor = 0;
  // Structure Table Length (a 32-bit point keeps the low 16 bits) or
  // Structure Table Maximum Size.
  std::uint32_t limit = 0;
  std::uint64_t table_address = 0;  // a 32-bit point keeps the low 32 bits
  // Maximum Structure Size and Number of Structures, of a 32-bit point only.
  std::uint16_t largest_structure = 0;
  std::uint16_t structure_count = 0;
};

// The 31 bytes of a 32-bit "_SM_" entry point or the 24 of a 64-bit "_SM3_" one.
ByteVector entry_point_bytes(const EntryPointFields& fields);

// Entry points with a correct checksum (the 32-bit one with its table at 1000h).
ByteVector smbios2_entry_point(std::uint8_t major, std::uint8_t minor, std::uint16_t table_length);
ByteVector smbios3_entry_point(std::uint8_t major, std::uint8_t minor, std::uint32_t max_size);

// A decoded entry point of the given version and limit, for walks.
EntryPointInfo entry_point_info(std::uint8_t major, std::uint8_t minor, std::uint32_t limit);

}  // namespace zim::test
