#include "firmware/identity_fields.h"

#include "firmware/string_references.h"
#include "firmware/string_set.h"

namespace zim {
namespace {

// The System UUID's field: 16 bytes at 08h, defined from SMBIOS 2.1 on.
constexpr std::size_t kUuidOffset = 0x08;
constexpr SmbiosVersion kUuidSince{2, 1};

}  // namespace

std::expected<Text, StructureError> structure_string(const StructureView& view, std::uint8_t index) {
  if (index == 0) return Text{};
  if (const auto found = nth_string(view.strings, index)) return *found;
  return std::unexpected(StructureError::bad_index(kind_text(view.type), view.handle, index));
}

Text serial_number(const StructureView& view) {
  constexpr std::size_t place = kSerialNumberOffset - 4;
  const std::uint8_t index = place < view.formatted.size() ? view.formatted[place] : 0;
  return structure_string(view, index).value_or(Text{});
}

std::optional<std::span<const std::uint8_t, 16>> system_uuid_field(const StructureView& view) {
  constexpr std::size_t place = kUuidOffset - 4;
  if (view.version < kUuidSince || view.formatted.size() < place + 16) return std::nullopt;
  return view.formatted.subspan(place).first<16>();
}

}  // namespace zim
