#include "support/table_builder.h"

#include <algorithm>
#include <stdexcept>

namespace zim::test {

ByteVector structure_bytes(const TestStructure& s) {
  ByteVector out;
  out.reserve(8 + s.fields.size() + (s.raw_strings ? s.raw_strings->size() : 0) + s.strings.size() * 16);
  out.push_back(s.type);
  out.push_back(s.length.value_or(static_cast<std::uint8_t>(4 + s.fields.size())));
  out.push_back(static_cast<std::uint8_t>(s.handle & 0xFF));
  out.push_back(static_cast<std::uint8_t>(s.handle >> 8));
  for (const std::uint8_t byte : s.fields) out.push_back(byte);
  if (s.raw_strings) {
    for (const char c : *s.raw_strings) out.push_back(static_cast<std::uint8_t>(c));
    return out;
  }
  for (const auto& text : s.strings) {
    for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  if (s.strings.empty()) out.push_back(0);
  out.push_back(0);
  return out;
}

ByteVector table_bytes(const std::vector<TestStructure>& structures) {
  ByteVector out;
  for (const auto& s : structures) {
    const ByteVector bytes = structure_bytes(s);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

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
    if (i >= strings.size()) fields[i] = 0;
  }
  return TestStructure{1, handle, fields, std::move(strings), {}, {}};
}

TestStructure baseboard_structure(std::uint16_t handle, std::vector<std::string> strings, std::uint8_t serial_index,
                                  std::uint8_t length) {
  ByteVector fields = fields_of(length, {{0x07, serial_index}});
  return TestStructure{2, handle, fields, std::move(strings), {}, {}};
}

TestStructure enclosure_structure(std::uint16_t handle, std::vector<std::string> strings, std::uint8_t serial_index,
                                  std::uint8_t length) {
  ByteVector fields = fields_of(length, {{0x05, 0x17}, {0x07, serial_index}});
  return TestStructure{3, handle, fields, std::move(strings), {}, {}};
}

TestStructure end_of_table(std::uint16_t handle) { return TestStructure{127, handle, {}, {}, {}, {}}; }

void fix_checksum(ByteVector& ep) {
  // "_SM_" keeps its checksum at 04h and its length at 05h; "_SM3_" one byte on.
  const bool smbios2 = ep.size() > 3 && ep[3] == '_';
  const std::size_t checksum = smbios2 ? 0x04 : 0x05;
  const std::size_t length = std::min<std::size_t>(ep.at(checksum + 1), ep.size());
  ep[checksum] = 0;
  unsigned sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += ep[i];
  ep[checksum] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

ByteVector smbios2_entry_point(std::uint8_t major, std::uint8_t minor, std::uint16_t table_length) {
  ByteVector ep(31, 0);
  for (std::size_t i = 0; i < 4; ++i) ep[i] = static_cast<std::uint8_t>("_SM_"[i]);
  ep[0x05] = 31;
  ep[0x06] = major;
  ep[0x07] = minor;
  for (std::size_t i = 0; i < 5; ++i) ep[0x10 + i] = static_cast<std::uint8_t>("_DMI_"[i]);
  ep[0x16] = static_cast<std::uint8_t>(table_length & 0xFF);
  ep[0x17] = static_cast<std::uint8_t>(table_length >> 8);
  ep[0x18] = 0x00;  // table address, never read
  ep[0x19] = 0x10;
  ep[0x1E] = static_cast<std::uint8_t>(major << 4 | (minor & 0x0F));
  std::uint8_t intermediate_sum = 0;
  for (std::size_t i = 0x10; i < 0x1F; ++i) intermediate_sum = static_cast<std::uint8_t>(intermediate_sum + ep[i]);
  ep[0x15] = static_cast<std::uint8_t>(-intermediate_sum);
  fix_checksum(ep);
  return ep;
}

ByteVector smbios3_entry_point(std::uint8_t major, std::uint8_t minor, std::uint32_t max_size) {
  ByteVector ep(24, 0);
  for (std::size_t i = 0; i < 5; ++i) ep[i] = static_cast<std::uint8_t>("_SM3_"[i]);
  ep[0x06] = 24;
  ep[0x07] = major;
  ep[0x08] = minor;
  ep[0x0A] = 1;
  for (std::size_t i = 0; i < 4; ++i) ep[0x0C + i] = static_cast<std::uint8_t>(max_size >> (8 * i));
  fix_checksum(ep);
  return ep;
}

EntryPointInfo entry_point_info(std::uint8_t major, std::uint8_t minor, std::uint32_t limit) {
  const ByteVector ep = major >= 3 ? smbios3_entry_point(major, minor, limit)
                                   : smbios2_entry_point(major, minor, static_cast<std::uint16_t>(limit));
  auto decoded = decode_entry_point(ep);
  if (!decoded) throw std::logic_error("test entry point does not decode: " + decoded.error().text());
  return *decoded;
}

}  // namespace zim::test
