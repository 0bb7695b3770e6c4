#include "firmware/structure_decode.h"

#include <array>
#include <cstring>

namespace zim {
namespace {

std::string_view kind_text(std::uint8_t type) {
  switch (type) {
    case 0: return "Bios";
    case 1: return "System";
    case 2: return "BaseBoard";
    case 3: return "Enclosure";
    case 4: return "Processor";
    case 7: return "Cache";
    case 17: return "MemoryDevice";
    default: return "";
  }
}

bool at_least(const StructureView& view, std::uint8_t major, std::uint8_t minor) {
  return view.major > major || (view.major == major && view.minor >= minor);
}

// The formatted fields of one structure, addressed by their SMBIOS offset.
// A field that does not lie wholly inside the formatted area is absent: it
// is never read from the bytes that follow. An absent string-index byte
// reads as index 0, the empty text, so nothing is looked up for it.
class Fields {
 public:
  explicit Fields(const StructureView& view) : area_(view.formatted) {}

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
  std::uint8_t index(std::size_t offset) const { return byte(offset).value_or(0); }

 private:
  Bytes area_;
};

// Calls on_string for each string of a string set in order: the pieces
// between zero bytes, the empty ones passed over. Stops when it returns false.
template <class OnString>
void for_each_string(Bytes strings, OnString on_string) {
  const std::uint8_t* piece = strings.data();
  const std::uint8_t* const end = piece + strings.size();
  while (piece < end) {
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(piece, 0, static_cast<std::size_t>(end - piece)));
    const std::uint8_t* const piece_end = zero == nullptr ? end : zero;
    if (piece_end != piece && !on_string(Text{piece, static_cast<std::size_t>(piece_end - piece)})) return;
    piece = piece_end + 1;
  }
}

// The first strings of one string set, found in a single pass, for the kinds
// whose texts are kept: their lookups then cost no scan each.
class StringIndex {
 public:
  static constexpr std::size_t kCapacity = 16;

  explicit StringIndex(Bytes strings) {
    for_each_string(strings, [this](Text text) {
      pieces_[size_++] = text;
      return size_ < kCapacity;
    });
  }
  // String `index` (from 1) where it is among the first kCapacity ones.
  std::optional<Text> find(std::uint8_t index) const {
    if (index == 0 || index > size_) return std::nullopt;
    return pieces_[index - 1];
  }

 private:
  std::array<Text, kCapacity> pieces_;
  std::size_t size_ = 0;
};

// Runs a structure's string lookups in order; the first failure is kept and
// the later lookups are skipped.
class Lookups {
 public:
  Lookups(const StructureView& view, std::uint32_t string_count)
      : view_(view), fields_(view), string_count_(string_count) {}

  // A string every structure of the kind has.
  Text text(std::size_t offset) { return lookup(fields_.index(offset)); }
  // An optional string: absent when its index byte lies outside the area.
  std::optional<Text> optional_text(std::size_t offset) {
    const auto index = fields_.byte(offset);
    if (!index) return std::nullopt;
    return lookup(*index);
  }
  // A lookup whose text is not kept: only its index is tested against the
  // number of strings, with the same failure as structure_string.
  void check(std::size_t offset) {
    const std::uint8_t index = fields_.index(offset);
    if (error_ || index <= string_count_) return;
    error_ = StructureError::bad_index(kind_text(view_.type), view_.handle, index);
  }

  // Fails the structure with an error of its own, unless one came first.
  void fail(const StructureError& error) {
    if (!error_) error_ = error;
  }

  const Fields& fields() const { return fields_; }
  const std::optional<StructureError>& error() const { return error_; }

 private:
  Text lookup(std::uint8_t index) {
    if (error_ || index == 0) return {};
    if (index <= StringIndex::kCapacity) {
      if (!index_) index_.emplace(view_.strings);
      if (const auto text = index_->find(index)) return *text;
    }
    auto found = structure_string(view_, index);
    if (!found) {
      error_ = found.error();
      return {};
    }
    return *found;
  }

  const StructureView& view_;
  Fields fields_;
  std::uint32_t string_count_;
  std::optional<StructureError> error_;
  std::optional<StringIndex> index_;
};

SystemInfo decode_system(const StructureView& view, Lookups& lookups) {
  const Fields& f = lookups.fields();
  SystemInfo info;
  info.handle = view.handle;
  info.manufacturer = lookups.text(0x04);
  info.product_name = lookups.text(0x05);
  info.version = lookups.text(0x06);
  info.serial_number = lookups.text(0x07);
  if (at_least(view, 2, 1)) {
    if (const auto uuid = f.bytes(0x08, 16)) info.uuid = uuid->first<16>();
    info.wake_up_type = f.byte(0x18);
  }
  if (at_least(view, 2, 4)) {
    info.sku_number = lookups.optional_text(0x19);
    info.family = lookups.optional_text(0x1A);
  }
  return info;
}

BaseboardInfo decode_baseboard(const StructureView& view, Lookups& lookups) {
  // The fields after the fourth are present by the structure's length, which
  // is what Fields tests.
  const Fields& f = lookups.fields();
  BaseboardInfo info;
  info.handle = view.handle;
  info.asset_tag = lookups.optional_text(0x08);
  if (const auto flags = f.byte(0x09)) info.feature_flags = static_cast<std::uint8_t>(*flags & 0x1F);
  info.location_in_chassis = lookups.optional_text(0x0A);
  info.chassis_handle = f.word(0x0B);
  info.board_type = f.byte(0x0D);
  info.manufacturer = lookups.text(0x04);
  info.product = lookups.text(0x05);
  info.version = lookups.text(0x06);
  info.serial_number = lookups.text(0x07);
  return info;
}

EnclosureInfo decode_enclosure(const StructureView& view, Lookups& lookups) {
  const Fields& f = lookups.fields();
  EnclosureInfo info;
  info.handle = view.handle;
  if (const auto type = f.byte(0x05)) {
    info.enclosure_type = static_cast<std::uint8_t>(*type & 0x7F);
    info.chassis_lock = (*type & 0x80) != 0;
  }
  if (at_least(view, 2, 1)) {
    info.boot_up_state = f.byte(0x09);
    info.power_supply_state = f.byte(0x0A);
    info.thermal_state = f.byte(0x0B);
    info.security_status = f.byte(0x0C);
  }
  // n and m read as 0 where the structure is too short to hold them.
  const std::size_t n = f.byte(0x13).value_or(0);
  const std::size_t m = f.byte(0x14).value_or(0);
  if (at_least(view, 2, 3)) {
    info.oem_defined = f.dword(0x0D);
    info.height = f.byte(0x11);
    info.power_cords = f.byte(0x12);
    info.element_count = f.byte(0x13);
    info.element_record_length = f.byte(0x14);
    info.contained_elements = f.bytes(0x15, n * m).value_or(Bytes{});
  }
  if (at_least(view, 2, 7)) {
    // The SKU Number follows the contained elements. Where it lies beyond
    // the structure's formatted area (a structure written to an older layout
    // than the table's version, as some hypervisors do), the structure fails
    // with an overrun at the SKU byte's index counted from the end of the
    // header, n * m + 17, length 1. Deployed serials depend on this: such a
    // table stops the serial's walk here, as it always has.
    const std::size_t sku_offset = 0x15 + n * m;
    if (!f.has(sku_offset, 1)) {
      lookups.fail(StructureError::overrun(static_cast<std::uint32_t>(n * m + 17), 1));
      return info;
    }
    info.sku_number = lookups.text(sku_offset);
  }
  info.manufacturer = lookups.text(0x04);
  info.version = lookups.text(0x06);
  info.serial_number = lookups.text(0x07);
  info.asset_tag_number = lookups.text(0x08);
  return info;
}

// Types whose string references are checked although they are not decoded.
void check_strings(const StructureView& view, Lookups& lookups) {
  switch (view.type) {
    case 0:
      for (const std::size_t offset : {0x04u, 0x05u, 0x08u}) lookups.check(offset);
      break;
    case 4:
      for (const std::size_t offset : {0x04u, 0x07u, 0x10u}) lookups.check(offset);
      if (at_least(view, 2, 3)) {
        for (const std::size_t offset : {0x20u, 0x21u, 0x22u}) lookups.check(offset);
      }
      break;
    case 7:
      // The Cache structure of a 2.0 table is not looked into: its string is
      // checked from 2.1 on only.
      if (at_least(view, 2, 1)) lookups.check(0x04);
      break;
    case 17:
      if (at_least(view, 2, 2)) {
        for (const std::size_t offset : {0x10u, 0x11u}) lookups.check(offset);
      }
      if (at_least(view, 2, 4)) {
        for (const std::size_t offset : {0x17u, 0x18u, 0x19u, 0x1Au}) lookups.check(offset);
      }
      if (at_least(view, 3, 3)) lookups.check(0x2B);
      break;
    default:
      break;
  }
}

// Decodes one of the kinds whose fields are kept, built in place as the result.
std::expected<SmbiosStructure, StructureError> decode_kind(const StructureView& view, std::uint32_t string_count) {
  Lookups lookups{view, string_count};
  switch (view.type) {
    case 1: {
      SystemInfo info = decode_system(view, lookups);
      if (lookups.error()) return std::unexpected(*lookups.error());
      return info;
    }
    case 2: {
      BaseboardInfo info = decode_baseboard(view, lookups);
      if (lookups.error()) return std::unexpected(*lookups.error());
      return info;
    }
    default: {
      EnclosureInfo info = decode_enclosure(view, lookups);
      if (lookups.error()) return std::unexpected(*lookups.error());
      return info;
    }
  }
}

}  // namespace

std::expected<Text, StructureError> structure_string(const StructureView& view, std::uint8_t index) {
  if (index == 0) return Text{};
  std::optional<Text> found;
  unsigned number = 0;
  for_each_string(view.strings, [&](Text text) {
    if (++number == index) found = text;
    return !found;
  });
  if (found) return *found;
  return std::unexpected(StructureError::bad_index(kind_text(view.type), view.handle, index));
}

std::optional<std::expected<SmbiosStructure, StructureError>> decode_structure_item(const StructureView& view,
                                                                                    std::uint32_t string_count) {
  using Item = std::expected<SmbiosStructure, StructureError>;
  switch (view.type) {
    case 1:
    case 2:
    case 3:
      return decode_kind(view, string_count);
    case 0:
    case 4:
    case 7:
    case 17: {
      Lookups lookups{view, string_count};
      check_strings(view, lookups);
      if (lookups.error()) return std::optional<Item>{std::in_place, std::unexpect, *lookups.error()};
      break;
    }
    default:
      break;
  }
  return std::optional<Item>{std::in_place, std::in_place, std::in_place_type<OtherStructure>, view.type, view};
}

}  // namespace zim
