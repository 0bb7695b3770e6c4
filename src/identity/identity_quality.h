// How much each Serial Number and the System UUID identify a machine, and the verdict on the hid and the UUID they give.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/bytes.h"
#include "identity/hardware_descriptors.h"
#include "identity/system_uuid.h"

namespace zim {

// A Serial Number string takes the first class that fits, in this order:
//   Empty        no bytes (index 0, or no string at all)
//   Blank        only spaces, tabs and the characters . / - _
//   Repeated     after trimming spaces and tabs at both ends, one character,
//                once or over and over (0000000000, XXXXXXX)
//   Placeholder  after the same trimming and ignoring ASCII case, one of the
//                serials of src/identity/placeholders.txt
//   Informative  anything else
// Any bytes are judged, control characters and bytes above 7Fh included; the
// class never carries the string.
enum class SerialClass : std::uint8_t { Empty, Blank, Repeated, Placeholder, Informative };

// Placeholder: one of the UUIDs of src/identity/placeholders.txt (all 00, all
// FF and the firmware defaults), compared in stored byte order.
enum class UuidClass : std::uint8_t { Placeholder, Informative };

// Strong: the three serials informative; Partial: one or two; Weak: none, so
// that the hid names a make, not a machine.
enum class HidQuality : std::uint8_t { Strong, Partial, Weak };

SerialClass classify_serial(Bytes serial);
UuidClass classify_uuid(const SystemUuid& uuid);

struct SerialClasses {
  SerialClass baseboard = SerialClass::Empty;
  SerialClass system = SerialClass::Empty;
  SerialClass enclosure = SerialClass::Empty;
};

SerialClasses classify_serials(const HardwareDescriptors& descriptors);
HidQuality hid_quality(const SerialClasses& classes);

// The names the published identity gives them, indexed by the enumerators'
// values.
inline constexpr std::array<std::string_view, 5> kSerialClassNames{"empty", "blank", "repeated", "placeholder",
                                                                   "informative"};
inline constexpr std::array<std::string_view, 2> kUuidClassNames{"placeholder", "informative"};
inline constexpr std::array<std::string_view, 3> kHidQualityNames{"strong", "partial", "weak"};
static_assert(kSerialClassNames.size() == static_cast<std::size_t>(SerialClass::Informative) + 1);
static_assert(kUuidClassNames.size() == static_cast<std::size_t>(UuidClass::Informative) + 1);
static_assert(kHidQualityNames.size() == static_cast<std::size_t>(HidQuality::Weak) + 1);

std::string_view serial_class_name(SerialClass serial_class);
std::string_view uuid_class_name(UuidClass uuid_class);
std::string_view hid_quality_name(HidQuality quality);

}  // namespace zim
