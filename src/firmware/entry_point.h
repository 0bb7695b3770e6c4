// The SMBIOS entry point: finding it in the entry-point file's bytes and validating it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "firmware/byte_buffer.h"

namespace zim {

enum class EntryPointFormat { Smbios2, Smbios3 };

// A validated entry point. Holds a copy of its record (31 bytes of a 32-bit
// "_SM_" entry point, 24 of a 64-bit "_SM3_" one), no reference to the file.
struct EntryPointInfo {
  EntryPointFormat format = EntryPointFormat::Smbios3;
  std::array<std::uint8_t, 31> record{};

  std::uint8_t major_version() const;
  std::uint8_t minor_version() const;
  // Structure Table Length (32-bit point, zero-extended) or Structure Table
  // Maximum Size (64-bit point).
  std::uint32_t table_limit() const;
};

struct EntryPointError {
  enum class Kind { NoEntryPoint, VersionTooLow, InvalidSize, InvalidChecksum };
  Kind kind = Kind::NoEntryPoint;
  std::uint8_t value = 0;  // not used by NoEntryPoint

  std::string text() const;
  friend bool operator==(const EntryPointError&, const EntryPointError&) = default;
};

std::expected<EntryPointInfo, EntryPointError> decode_entry_point(Bytes bytes);

}  // namespace zim
