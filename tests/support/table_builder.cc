/*
 * Builds SMBIOS structures and entry points as raw bytes. A TestStructure is filled through
 * chained setters or the ready-made builders, then serialized by append_structure, which
 * structure_bytes and table_bytes share after reserving room with structure_size. Setters take
 * SMBIOS offsets, which count the 4-byte header that the fields leave out, hence the subtraction
 * of 4. Entry points are filled in first and checksummed last, since a later change to a covered
 * byte would spoil the sum.
 */
#include "support/table_builder.h"

#include <algorithm>

namespace zim::test {
namespace {

void put_le(ByteVector& out, std::size_t offset, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_text(ByteVector& out, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

// An offset below 4 wraps to a huge index, so at() throws for the header as it does for offsets
// past the fields.
TestStructure& TestStructure::byte(std::size_t offset, std::uint8_t value) {
  fields.at(offset - 4) = value;
  return *this;
}
// Low byte first: 1234h at offset 08h puts 34h in fields[4] and 12h in fields[5]. The wider
// setters split down to this one.
TestStructure& TestStructure::word(std::size_t offset, std::uint16_t value) {
  byte(offset, static_cast<std::uint8_t>(value));
  return byte(offset + 1, static_cast<std::uint8_t>(value >> 8));
}
TestStructure& TestStructure::dword(std::size_t offset, std::uint32_t value) {
  word(offset, static_cast<std::uint16_t>(value));
  return word(offset + 2, static_cast<std::uint16_t>(value >> 16));
}
TestStructure& TestStructure::qword(std::size_t offset, std::uint64_t value) {
  dword(offset, static_cast<std::uint32_t>(value));
  return dword(offset + 4, static_cast<std::uint32_t>(value >> 32));
}
// The number is the count after appending, so the first string gets 1. Equal strings are not
// merged; each call adds another.
TestStructure& TestStructure::text(std::size_t offset, std::string_view value) {
  strings.emplace_back(value);
  return byte(offset, static_cast<std::uint8_t>(strings.size()));
}
TestStructure& TestStructure::extra_text(std::string_view value) {
  strings.emplace_back(value);
  return *this;
}

TestStructure structure_of(std::uint8_t type, std::uint8_t length, std::uint16_t handle) {
  return TestStructure{type, handle, ByteVector(length - 4u, 0), {}, {}, {}};
}

// Must agree with what append_structure writes. Four field bytes with "ab" and "c" take 4 + 4 + 3
// + 2 + 1 = 14. A length override changes no size, only the length byte.
std::size_t structure_size(const TestStructure& s) {
  std::size_t size = 4 + s.fields.size();
  if (s.raw_strings) return size + s.raw_strings->size();
  for (const auto& text : s.strings) size += text.size() + 1;
  return size + (s.strings.empty() ? 2 : 1);
}

void append_structure(ByteVector& out, const TestStructure& s) {
  out.push_back(s.type);
  out.push_back(s.length.value_or(static_cast<std::uint8_t>(4 + s.fields.size())));
  out.push_back(static_cast<std::uint8_t>(s.handle & 0xFF));
  out.push_back(static_cast<std::uint8_t>(s.handle >> 8));
  out.insert(out.end(), s.fields.begin(), s.fields.end());
  if (s.raw_strings) {
    // Raw bytes go out as they are with no terminator added, so a test can leave the set
    // unterminated.
    out.insert(out.end(), s.raw_strings->begin(), s.raw_strings->end());
    return;
  }
  // Each string and its zero, then one more zero; a set without strings is
  // two zeros.
  for (const auto& text : s.strings) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  if (s.strings.empty()) out.push_back(0);
  out.push_back(0);
}

ByteVector structure_bytes(const TestStructure& s) {
  ByteVector out;
  out.reserve(structure_size(s));
  append_structure(out, s);
  return out;
}

ByteVector table_bytes(const std::vector<TestStructure>& structures) {
  std::size_t size = 0;
  for (const auto& s : structures) size += structure_size(s);
  ByteVector out;
  out.reserve(size);
  for (const auto& s : structures) append_structure(out, s);
  return out;
}

// The length must be at least 4, because the unsigned subtraction wraps below that. If an offset
// is given twice, the last value stays.
ByteVector fields_of(std::uint8_t length, std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
  ByteVector fields(length - 4u, 0);
  for (const auto& [offset, value] : set) fields.at(offset - 4) = value;
  return fields;
}

TestStructure system_structure(std::uint16_t handle, std::vector<std::string> strings, std::uint8_t serial_index,
                               const UuidBytes& uuid) {
  ByteVector fields = fields_of(27, {{0x04, 1}, {0x05, 2}, {0x06, 3}, {0x07, serial_index}, {0x18, 6}});
  for (std::size_t i = 0; i < 16; ++i) fields[0x08 - 4 + i] = uuid[i];
  // Manufacturer, product and version refer to strings 1 to 3 only where they exist.
  for (std::size_t i = 0; i < 3; ++i) {
    // With one string, product and version become 0, meaning no string. The serial index is kept
    // as given, even beyond the strings. This has to run before strings is moved from.
    if (i >= strings.size()) fields[i] = 0;
  }
  return TestStructure{1, handle, fields, std::move(strings), {}, {}};
}

TestStructure baseboard_structure(std::uint16_t handle, std::vector<std::string> strings, std::uint8_t serial_index,
                                  std::uint8_t length) {
  // A length below 8 makes at() throw, as the serial byte at 07h would lie outside the area.
  ByteVector fields = fields_of(length, {{0x07, serial_index}});
  return TestStructure{2, handle, fields, std::move(strings), {}, {}};
}

TestStructure enclosure_structure(std::uint16_t handle, std::vector<std::string> strings, std::uint8_t serial_index,
                                  std::uint8_t length) {
  ByteVector fields = fields_of(length, {{0x05, 0x17}, {0x07, serial_index}});
  return TestStructure{3, handle, fields, std::move(strings), {}, {}};
}

TestStructure end_of_table(std::uint16_t handle) { return TestStructure{127, handle, {}, {}, {}, {}}; }

// Negating the unsigned sum and keeping its low byte works modulo 256: a sum of 1F0h gives 10h,
// and F0h + 10h = 100h.
std::uint8_t checksum_byte(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (const std::uint8_t byte : bytes) sum += byte;
  return static_cast<std::uint8_t>(-sum);
}

void fix_checksum(ByteVector& ep) {
  // "_SM_" keeps its checksum at 04h and its length at 05h; "_SM3_" one byte on.
  const bool smbios2 = ep.size() > 3 && ep[3] == '_';
  const std::size_t checksum = smbios2 ? 0x04 : 0x05;
  // A length byte larger than the buffer is cut to the bytes present.
  const std::size_t length = std::min<std::size_t>(ep.at(checksum + 1), ep.size());
  // The old checksum lies among the summed bytes, so it is cleared first.
  ep[checksum] = 0;
  ep[checksum] = checksum_byte(std::span(ep).first(length));
}

// Field offsets from the DMTF SMBIOS Reference Specification.
ByteVector entry_point_bytes(const EntryPointFields& f) {
  if (f.format == EntryPointFormat::Smbios2) {
    ByteVector ep(0x1F, 0);
    put_text(ep, 0x00, "_SM_");
    ep[0x05] = 0x1F;
    ep[0x06] = f.major;
    ep[0x07] = f.minor;
    put_le(ep, 0x08, f.largest_structure, 2);
    put_text(ep, 0x10, "_DMI_");
    put_le(ep, 0x16, f.limit & 0xFFFF, 2);
    put_le(ep, 0x18, f.table_address & 0xFFFF'FFFF, 4);
    put_le(ep, 0x1C, f.structure_count, 2);
    // Major in the high four bits, minor in the low: 2.8 gives 28h.
    ep[0x1E] = static_cast<std::uint8_t>(f.major << 4 | (f.minor & 0x0F));
    // The intermediate checksum covers 10h to 1Eh.
    ep[0x15] = checksum_byte(std::span(ep).subspan(0x10, 0x0F));
    // Comes after the intermediate checksum, which the whole-entry sum also covers.
    fix_checksum(ep);
    return ep;
  }
  ByteVector ep(0x18, 0);
  put_text(ep, 0x00, "_SM3_");
  ep[0x06] = 0x18;
  ep[0x07] = f.major;
  ep[0x08] = f.minor;
  ep[0x0A] = 0x01;
  put_le(ep, 0x0C, f.limit, 4);
  put_le(ep, 0x10, f.table_address, 8);
  fix_checksum(ep);
  return ep;
}

ByteVector smbios2_entry_point(std::uint8_t major, std::uint8_t minor, std::uint16_t table_length) {
  return entry_point_bytes({.format = EntryPointFormat::Smbios2,
                            .major = major,
                            .minor = minor,
                            .limit = table_length,
                            .table_address = 0x1000});
}

ByteVector smbios3_entry_point(std::uint8_t major, std::uint8_t minor, std::uint32_t max_size) {
  return entry_point_bytes({.format = EntryPointFormat::Smbios3,
                            .major = major,
                            .minor = minor,
                            .limit = max_size});
}

EntryPointInfo entry_point_info(std::uint8_t major, std::uint8_t minor, std::uint32_t limit) {
  // A 32-bit point's Structure Table Length is a word.
  if (major < 3) return {EntryPointFormat::Smbios2, {major, minor}, limit & 0xFFFF};
  return {EntryPointFormat::Smbios3, {major, minor}, limit};
}

}  // namespace zim::test
