#include "firmware/structure_decode.h"

#include "firmware/string_references.h"
#include "firmware/string_set.h"

namespace zim {
namespace {

// The version from which each numeric field below is defined; the string
// fields take theirs from the reference table (referenced_text).
constexpr SmbiosVersion k2_1{2, 1};
constexpr SmbiosVersion k2_3{2, 3};

// The formatted fields of one structure, addressed by their SMBIOS offset.
class Fields {
 public:
  explicit Fields(const StructureView& view) : view_(view), area_(view.formatted) {}

  bool has(std::size_t offset, std::size_t width) const {
    return offset >= 4 && offset - 4 + width <= area_.size();
  }
  std::optional<std::uint8_t> byte(std::size_t offset) const {
    if (!has(offset, 1)) return std::nullopt;
    return area_[offset - 4];
  }
  std::optional<std::uint16_t> word(std::size_t offset) const {
    if (!has(offset, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(area_[offset - 4] | area_[offset - 3] << 8);
  }
  std::optional<std::uint32_t> dword(std::size_t offset) const {
    if (!has(offset, 4)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = value << 8 | area_[offset - 4 + i];
    return value;
  }
  std::optional<Bytes> bytes(std::size_t offset, std::size_t width) const {
    if (!has(offset, width)) return std::nullopt;
    return area_.subspan(offset - 4, width);
  }
  // The string an index byte names; the walk has checked that it exists.
  Text text(std::size_t offset) const { return structure_string(view_, byte(offset).value_or(0)).value_or(Text{}); }
  // The string of the reference table's row of this type at `offset`:
  // absent where the table's version predates the row or its index byte
  // lies beyond the structure.
  std::optional<Text> referenced_text(std::uint8_t offset) const {
    for (const StringReference& reference : string_references_of(view_.type)) {
      if (reference.offset != offset) continue;
      const auto place = reference_place(view_, reference);
      if (!place || *place >= area_.size()) return std::nullopt;
      return structure_string(view_, area_[*place]).value_or(Text{});
    }
    return std::nullopt;
  }

 private:
  const StructureView& view_;
  Bytes area_;
};

}  // namespace

std::expected<Text, StructureError> structure_string(const StructureView& view, std::uint8_t index) {
  if (index == 0) return Text{};
  if (const auto found = nth_string(view.strings, index)) return *found;
  return std::unexpected(StructureError::bad_index(kind_text(view.type), view.handle, index));
}

std::optional<std::span<const std::uint8_t, 16>> system_uuid_field(const StructureView& view) {
  if (view.version < k2_1) return std::nullopt;
  const auto uuid = Fields{view}.bytes(0x08, 16);
  if (!uuid) return std::nullopt;
  return uuid->first<16>();
}

SystemInfo decode_system(const StructureView& view) {
  const Fields f{view};
  SystemInfo info;
  info.handle = view.handle;
  info.manufacturer = f.text(0x04);
  info.product_name = f.text(0x05);
  info.version = f.text(0x06);
  info.serial_number = f.text(0x07);
  info.uuid = system_uuid_field(view);
  if (view.version >= k2_1) info.wake_up_type = f.byte(0x18);
  info.sku_number = f.referenced_text(0x19);
  info.family = f.referenced_text(0x1A);
  return info;
}

BaseboardInfo decode_baseboard(const StructureView& view) {
  // The fields after the fourth are present by the structure's length, which
  // is what Fields tests.
  const Fields f{view};
  BaseboardInfo info;
  info.handle = view.handle;
  info.manufacturer = f.text(0x04);
  info.product = f.text(0x05);
  info.version = f.text(0x06);
  info.serial_number = f.text(0x07);
  info.asset_tag = f.referenced_text(0x08);
  if (const auto flags = f.byte(0x09)) info.feature_flags = static_cast<std::uint8_t>(*flags & 0x1F);
  info.location_in_chassis = f.referenced_text(0x0A);
  info.chassis_handle = f.word(0x0B);
  info.board_type = f.byte(0x0D);
  return info;
}

EnclosureInfo decode_enclosure(const StructureView& view) {
  const Fields f{view};
  EnclosureInfo info;
  info.handle = view.handle;
  info.manufacturer = f.text(0x04);
  if (const auto type = f.byte(0x05)) {
    info.enclosure_type = static_cast<std::uint8_t>(*type & 0x7F);
    info.chassis_lock = (*type & 0x80) != 0;
  }
  info.version = f.text(0x06);
  info.serial_number = f.text(0x07);
  info.asset_tag_number = f.text(0x08);
  if (view.version >= k2_1) {
    info.boot_up_state = f.byte(0x09);
    info.power_supply_state = f.byte(0x0A);
    info.thermal_state = f.byte(0x0B);
    info.security_status = f.byte(0x0C);
  }
  if (view.version >= k2_3) {
    info.oem_defined = f.dword(0x0D);
    info.height = f.byte(0x11);
    info.power_cords = f.byte(0x12);
    info.element_count = f.byte(0x13);
    info.element_record_length = f.byte(0x14);
    info.contained_elements = f.bytes(0x15, contained_elements_size(view.formatted)).value_or(Bytes{});
  }
  // The walk has failed a structure too short to hold its SKU Number.
  info.sku_number = f.referenced_text(0x15);
  return info;
}

Text serial_number(const StructureView& view) { return Fields{view}.text(0x07); }

SmbiosStructure decode_structure(const StructureView& view) {
  switch (view.type) {
    case 1: return decode_system(view);
    case 2: return decode_baseboard(view);
    case 3: return decode_enclosure(view);
    default: return OtherStructure{view.type, view};
  }
}

}  // namespace zim
