#include "identity/identity_quality.h"

#include <algorithm>

#include "identity/placeholders.h"  // generated from placeholders.txt by cmake/placeholders.cmake

namespace zim {
namespace {

constexpr bool is_space_or_tab(std::uint8_t byte) { return byte == ' ' || byte == '\t'; }

constexpr bool is_blank_character(std::uint8_t byte) {
  return is_space_or_tab(byte) || byte == '.' || byte == '/' || byte == '-' || byte == '_';
}

constexpr std::uint8_t ascii_lower(std::uint8_t byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<std::uint8_t>(byte - 'A' + 'a') : byte;
}

Bytes trimmed(Bytes text) {
  while (!text.empty() && is_space_or_tab(text.front())) text = text.subspan(1);
  while (!text.empty() && is_space_or_tab(text.back())) text = text.first(text.size() - 1);
  return text;
}

bool equal_ignoring_ascii_case(Bytes text, std::string_view listed) {
  return std::ranges::equal(text, listed, {}, ascii_lower,
                            [](char c) { return ascii_lower(static_cast<std::uint8_t>(c)); });
}

}  // namespace

SerialClass classify_serial(Bytes serial) {
  if (serial.empty()) return SerialClass::Empty;
  if (std::ranges::all_of(serial, is_blank_character)) return SerialClass::Blank;
  // Not blank, so at least one byte stays after the trimming.
  const Bytes core = trimmed(serial);
  if (std::ranges::all_of(core, [&](std::uint8_t byte) { return byte == core.front(); })) return SerialClass::Repeated;
  if (std::ranges::any_of(placeholders::kSerials,
                          [&](std::string_view listed) { return equal_ignoring_ascii_case(core, listed); })) {
    return SerialClass::Placeholder;
  }
  return SerialClass::Informative;
}

UuidClass classify_uuid(const SystemUuid& uuid) {
  return std::ranges::find(placeholders::kUuids, uuid.bytes) != std::ranges::end(placeholders::kUuids)
             ? UuidClass::Placeholder
             : UuidClass::Informative;
}

SerialClasses classify_serials(const HardwareDescriptors& descriptors) {
  return {classify_serial(descriptors.baseboard()), classify_serial(descriptors.system()),
          classify_serial(descriptors.enclosure())};
}

HidQuality hid_quality(const SerialClasses& classes) {
  const int informative = (classes.baseboard == SerialClass::Informative) +
                          (classes.system == SerialClass::Informative) +
                          (classes.enclosure == SerialClass::Informative);
  if (informative == 3) return HidQuality::Strong;
  return informative == 0 ? HidQuality::Weak : HidQuality::Partial;
}

std::string_view serial_class_name(SerialClass serial_class) {
  return kSerialClassNames[static_cast<std::size_t>(serial_class)];
}
std::string_view uuid_class_name(UuidClass uuid_class) { return kUuidClassNames[static_cast<std::size_t>(uuid_class)]; }
std::string_view hid_quality_name(HidQuality quality) { return kHidQualityNames[static_cast<std::size_t>(quality)]; }

}  // namespace zim
