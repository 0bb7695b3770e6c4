// The SMBIOS entry point: finding it in the entry-point file's bytes and validating it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "base/bytes.h"
#include "firmware/smbios_version.h"

namespace zim {

enum class EntryPointFormat { Smbios2, Smbios3 };

// A validated entry point: the fields of its record that the walk reads,
// decoded once. Holds no reference to the entry-point file's bytes.
struct EntryPointInfo {
  EntryPointFormat format = EntryPointFormat::Smbios3;
  SmbiosVersion version;
  // Structure Table Length of a 32-bit "_SM_" point (zero-extended), or
  // Structure Table Maximum Size of a 64-bit "_SM3_" point.
  std::uint32_t table_limit = 0;

  friend bool operator==(const EntryPointInfo&, const EntryPointInfo&) = default;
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
