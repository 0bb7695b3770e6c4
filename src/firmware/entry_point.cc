#include "firmware/entry_point.h"

#include <cstring>
#include <string_view>

#include "log/logger.h"

namespace zim {
namespace {

// Record sizes, and the offsets of the fields read, per the DMTF SMBIOS
// Reference Specification.
constexpr std::size_t kSmbios2Size = 31;
constexpr std::size_t kSmbios3Size = 24;

struct Layout {
  std::size_t size;
  std::size_t length_offset;
  std::size_t major_offset;
};
constexpr Layout kSmbios2Layout{kSmbios2Size, 0x05, 0x06};
constexpr Layout kSmbios3Layout{kSmbios3Size, 0x06, 0x07};

constexpr const Layout& layout_of(EntryPointFormat format) {
  return format == EntryPointFormat::Smbios2 ? kSmbios2Layout : kSmbios3Layout;
}

bool has_anchor(Bytes bytes, std::size_t at, std::string_view anchor) {
  return bytes.size() - at >= anchor.size() && std::memcmp(bytes.data() + at, anchor.data(), anchor.size()) == 0;
}

EntryPointError error(EntryPointError::Kind kind, std::size_t value) {
  // Every value reported is below 256: R is compared only with record sizes
  // and length bytes, and the sum is taken modulo 256.
  return EntryPointError{kind, static_cast<std::uint8_t>(value)};
}

}  // namespace

std::uint8_t EntryPointInfo::major_version() const { return record[layout_of(format).major_offset]; }

std::uint8_t EntryPointInfo::minor_version() const { return record[layout_of(format).major_offset + 1]; }

std::uint32_t EntryPointInfo::table_limit() const {
  if (format == EntryPointFormat::Smbios2) {
    return static_cast<std::uint32_t>(record[0x16] | (record[0x17] << 8));
  }
  return static_cast<std::uint32_t>(record[0x0C]) | static_cast<std::uint32_t>(record[0x0D]) << 8 |
         static_cast<std::uint32_t>(record[0x0E]) << 16 | static_cast<std::uint32_t>(record[0x0F]) << 24;
}

std::string EntryPointError::text() const {
  std::string out;
  switch (kind) {
    case Kind::NoEntryPoint: return "Input did not contain a valid SMBIOS entry point";
    case Kind::VersionTooLow: out = "Input version number was below 2.0: "; break;
    case Kind::InvalidSize: out = "Input contained an invalid-sized SMBIOS entry: "; break;
    case Kind::InvalidChecksum: out = "SMBIOS entry point has an invalid checksum: "; break;
  }
  append_text(out, static_cast<unsigned>(value));
  return out;
}

std::expected<EntryPointInfo, EntryPointError> decode_entry_point(Bytes bytes) {
  // Only offsets that are multiples of 16 are searched; the first one that
  // carries an anchor decides, whether it passes or fails.
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    EntryPointFormat format;
    if (has_anchor(bytes, at, "_SM_")) {
      format = EntryPointFormat::Smbios2;
    } else if (has_anchor(bytes, at, "_SM3_")) {
      format = EntryPointFormat::Smbios3;
    } else {
      continue;
    }
    const Layout& layout = layout_of(format);
    const Bytes rest = bytes.subspan(at);
    const std::size_t remaining = rest.size();
    if (remaining < layout.size) return std::unexpected(error(EntryPointError::Kind::InvalidSize, remaining));
    const std::uint8_t length = rest[layout.length_offset];
    if (length < layout.size) return std::unexpected(error(EntryPointError::Kind::InvalidSize, length));
    const std::uint8_t major = rest[layout.major_offset];
    if (major < 2) return std::unexpected(error(EntryPointError::Kind::VersionTooLow, major));
    if (remaining < length) return std::unexpected(error(EntryPointError::Kind::InvalidSize, remaining));
    unsigned sum = 0;
    for (const std::uint8_t byte : rest.first(length)) sum += byte;
    if (sum % 256 != 0) return std::unexpected(error(EntryPointError::Kind::InvalidChecksum, sum % 256));

    EntryPointInfo info;
    info.format = format;
    std::memcpy(info.record.data(), rest.data(), layout.size);
    return info;
  }
  return std::unexpected(EntryPointError{EntryPointError::Kind::NoEntryPoint, 0});
}

}  // namespace zim
