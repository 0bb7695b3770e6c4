// HardwareDescriptors: the Serial Numbers of the last Baseboard, System and Enclosure structures.
#pragma once

#include <expected>
#include <string>

#include "base/bytes.h"
#include "base/tool_error.h"
#include "firmware/entry_point.h"

namespace zim {

// Owned copies of the three strings, bytes exactly as stored.
struct HardwareDescriptors {
  std::string baseboard;
  std::string system;
  std::string enclosure;

  friend bool operator==(const HardwareDescriptors&, const HardwareDescriptors&) = default;
};

// Walks the table once. The first walk error is logged at Error level and
// ends the walk; the result is then decided from what was kept. Fails with
// "DMI: missing base board", "DMI: missing system" or
// "DMI: missing chassis/enclosure", tested in that order.
std::expected<HardwareDescriptors, ToolError> read_hardware_descriptors(const EntryPointInfo& entry_point, Bytes table);

}  // namespace zim
