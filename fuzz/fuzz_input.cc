/*
 * Splits fuzzer bytes into a TableInput, which then becomes either encoded entry-point bytes or a
 * ready EntryPointInfo; encode_table_input goes the other way, from chosen values to fuzzer bytes.
 */
#include "fuzz_input.h"

#include <algorithm>

#include "support/table_builder.h"

namespace zim::fuzz {
namespace {

std::vector<std::uint8_t> record_bytes(const TableInput& input) {
  return test::entry_point_bytes({.format = input.format,
                                  .major = input.major,
                                  .minor = input.minor,
                                  .limit = input.limit});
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
    // The min keeps the subtraction from wrapping: with a 10-byte table, 3 gives limit 7 and 200
    // gives 0.
    input.limit = static_cast<std::uint32_t>(input.table.size() - std::min<std::size_t>(data[3], input.table.size()));
  } else {
    // data[6] is widened first, since 0x80 or more would shift into the sign bit of int.
    input.limit = static_cast<std::uint32_t>(data[3] | data[4] << 8 | data[5] << 16 | static_cast<std::uint32_t>(data[6]) << 24);
  }
  // Applies to both branches, because identity_fuzzer.cc expects the decoded limit to equal this
  // one; 0x10005 becomes 5.
  if (input.format == EntryPointFormat::Smbios2) input.limit &= 0xFFFF;
  return input;
}

std::vector<std::uint8_t> entry_point_file(const TableInput& input) { return record_bytes(input); }

EntryPointInfo entry_point_record(const TableInput& input) {
  return EntryPointInfo{input.format, {input.major, input.minor}, input.limit};
}

// With kLimitBelowEndFlag in flags, only the low byte of limit counts when parsed back.
std::vector<std::uint8_t> encode_table_input(std::uint8_t flags, std::uint8_t major, std::uint8_t minor,
                                             std::uint32_t limit, const std::vector<std::uint8_t>& table) {
  std::vector<std::uint8_t> out{flags, major, minor};
  for (std::size_t i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(limit >> (8 * i)));
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

}  // namespace zim::fuzz
