#include "firmware/entry_point.h"

#include <cstring>
#include <string_view>

#include "base/text.h"

namespace zim {
namespace {

// The two records' sizes and the offsets of the fields read, per the DMTF
// SMBIOS Reference Specification. The version bytes lie side by side, major
// first; the limit is little-endian.
struct Layout {
  EntryPointFormat format;
  std::string_view anchor;
  std::size_t size;
  std::size_t length_offset;
  std::size_t major_offset;
  std::size_t limit_offset;
  std::size_t limit_width;
};
constexpr Layout kSmbios2Layout{EntryPointFormat::Smbios2, "_SM_", 31, 0x05, 0x06, 0x16, 2};
constexpr Layout kSmbios3Layout{EntryPointFormat::Smbios3, "_SM3_", 24, 0x06, 0x07, 0x0C, 4};

bool has_anchor(Bytes bytes, std::size_t at, std::string_view anchor) {
  return bytes.size() - at >= anchor.size() && std::memcmp(bytes.data() + at, anchor.data(), anchor.size()) == 0;
}

// The sum of the bytes, modulo 256.
unsigned byte_sum(Bytes bytes) {
  unsigned sum = 0;
  for (const std::uint8_t byte : bytes) sum += byte;
  return sum % 256;
}

EntryPointError error(EntryPointError::Kind kind, std::size_t value) {
  // Every value reported is below 256: the bytes left from the anchor are
  // reported only where they are fewer than a record or a length byte, and
  // the sum is taken modulo 256.
  return EntryPointError{kind, static_cast<std::uint8_t>(value)};
}

// The tests of the anchor that the search found at the head of rest, in
// their order: the first that fails decides.
std::expected<EntryPointInfo, EntryPointError> validate(Bytes rest, const Layout& layout) {
  const std::size_t remaining = rest.size();
  if (remaining < layout.size) return std::unexpected(error(EntryPointError::Kind::InvalidSize, remaining));
  const std::uint8_t length = rest[layout.length_offset];
  if (length < layout.size) return std::unexpected(error(EntryPointError::Kind::InvalidSize, length));
  const std::uint8_t major = rest[layout.major_offset];
  if (major < 2) return std::unexpected(error(EntryPointError::Kind::VersionTooLow, major));
  if (remaining < length) return std::unexpected(error(EntryPointError::Kind::InvalidSize, remaining));
  const unsigned sum = byte_sum(rest.first(length));
  if (sum != 0) return std::unexpected(error(EntryPointError::Kind::InvalidChecksum, sum));

  std::uint32_t limit = 0;
  for (std::size_t i = layout.limit_width; i-- > 0;) limit = limit << 8 | rest[layout.limit_offset + i];
  return EntryPointInfo{layout.format, {major, rest[layout.major_offset + 1]}, limit};
}

}  // namespace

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
    for (const Layout* layout : {&kSmbios2Layout, &kSmbios3Layout}) {
      if (has_anchor(bytes, at, layout->anchor)) return validate(bytes.subspan(at), *layout);
    }
  }
  return std::unexpected(EntryPointError{EntryPointError::Kind::NoEntryPoint, 0});
}

}  // namespace zim
