// The SMBIOS structures a walk frames, and the System, Baseboard and Enclosure kinds decoded from them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "base/bytes.h"
#include "firmware/smbios_version.h"

namespace zim {

// A firmware text: the bytes as stored in the string set, a view into the
// table bytes. Never checked, converted or trimmed.
using Text = Bytes;

// One framed structure. A view that a walk yields has had its string
// references checked (string_references.h).
struct StructureView {
  std::uint8_t type = 0;
  std::uint16_t handle = 0;
  SmbiosVersion version;
  // The formatted area after the 4-byte header: SMBIOS offset k is index k - 4.
  Bytes formatted;
  // From the end of the formatted area through the two terminating zeros.
  Bytes strings;
};

// Type 1. Numeric and optional fields are absent where the entry point's
// version does not define them or the structure is too short to hold them.
struct SystemInfo {
  std::uint16_t handle = 0;
  Text manufacturer, product_name, version, serial_number;
  std::optional<std::span<const std::uint8_t, 16>> uuid;  // 2.1 or later
  std::optional<std::uint8_t> wake_up_type;               // 2.1 or later
  std::optional<Text> sku_number, family;                 // 2.4 or later
};

// Type 2. Fields after the fourth depend on the structure's length.
struct BaseboardInfo {
  std::uint16_t handle = 0;
  Text manufacturer, product, version, serial_number;
  std::optional<Text> asset_tag;
  std::optional<std::uint8_t> feature_flags;  // bits 0 to 4
  std::optional<Text> location_in_chassis;
  std::optional<std::uint16_t> chassis_handle;
  std::optional<std::uint8_t> board_type;
};

// Type 3.
struct EnclosureInfo {
  std::uint16_t handle = 0;
  Text manufacturer;
  std::optional<std::uint8_t> enclosure_type;  // bits 0 to 6
  std::optional<bool> chassis_lock;            // bit 7 of the type byte
  Text version, serial_number, asset_tag_number;
  std::optional<std::uint8_t> boot_up_state, power_supply_state, thermal_state, security_status;  // 2.1
  std::optional<std::uint32_t> oem_defined;                                                     // 2.3
  std::optional<std::uint8_t> height, power_cords, element_count, element_record_length;        // 2.3
  std::optional<Bytes> contained_elements;                                                      // 2.3
  std::optional<Text> sku_number;                                                               // 2.7
};

// Any other type, End-of-Table and OEM types included; not decoded.
struct OtherStructure {
  std::uint8_t type = 0;
  StructureView view;
};

using SmbiosStructure = std::variant<SystemInfo, BaseboardInfo, EnclosureInfo, OtherStructure>;

}  // namespace zim
