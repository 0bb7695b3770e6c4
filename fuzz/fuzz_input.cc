#include "fuzz_input.h"

#include <algorithm>
#include <cstring>

namespace zim::fuzz {
namespace {

// Field offsets of the two entry-point records (DMTF SMBIOS Reference
// Specification).
struct RecordLayout {
  std::size_t size, checksum, length, major, limit, limit_width;
  const char* anchor;
};
constexpr RecordLayout kSmbios2{31, 0x04, 0x05, 0x06, 0x16, 2, "_SM_"};
constexpr RecordLayout kSmbios3{24, 0x05, 0x06, 0x07, 0x0C, 4, "_SM3_"};

const RecordLayout& layout_of(EntryPointFormat format) {
  return format == EntryPointFormat::Smbios2 ? kSmbios2 : kSmbios3;
}

std::vector<std::uint8_t> record_bytes(const TableInput& input) {
  const RecordLayout& layout = layout_of(input.format);
  std::vector<std::uint8_t> record(layout.size, 0);
  std::memcpy(record.data(), layout.anchor, std::strlen(layout.anchor));
  record[layout.length] = static_cast<std::uint8_t>(layout.size);
  record[layout.major] = input.major;
  record[layout.major + 1] = input.minor;
  for (std::size_t i = 0; i < layout.limit_width; ++i) {
    record[layout.limit + i] = static_cast<std::uint8_t>(input.limit >> (8 * i));
  }
  unsigned sum = 0;
  for (const std::uint8_t byte : record) sum += byte;
  record[layout.checksum] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
  return record;
}

}  // namespace

std::optional<TableInput> parse_table_input(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return std::nullopt;
  TableInput input;
  const std::uint8_t flags = data[0];
  input.format = (flags & kSmbios3Flag) != 0 ? EntryPointFormat::Smbios3 : EntryPointFormat::Smbios2;
  input.major = data[1];
  input.minor = data[2];
  input.table.assign(data + kHeaderSize, data + size);
  if ((flags & kLimitBelowEndFlag) != 0) {
    input.limit = static_cast<std::uint32_t>(input.table.size() - std::min<std::size_t>(data[3], input.table.size()));
  } else {
    input.limit = static_cast<std::uint32_t>(data[3] | data[4] << 8 | data[5] << 16 | static_cast<std::uint32_t>(data[6]) << 24);
  }
  if (input.format == EntryPointFormat::Smbios2) input.limit &= 0xFFFF;
  return input;
}

std::vector<std::uint8_t> entry_point_file(const TableInput& input) { return record_bytes(input); }

EntryPointInfo entry_point_record(const TableInput& input) {
  return EntryPointInfo{input.format, input.major, input.minor, input.limit};
}

std::vector<std::uint8_t> encode_table_input(std::uint8_t flags, std::uint8_t major, std::uint8_t minor,
                                             std::uint32_t limit, const std::vector<std::uint8_t>& table) {
  std::vector<std::uint8_t> out{flags, major, minor};
  for (std::size_t i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(limit >> (8 * i)));
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

}  // namespace zim::fuzz
