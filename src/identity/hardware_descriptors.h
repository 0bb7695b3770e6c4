// HardwareDescriptors: the Serial Numbers of the last Baseboard, System and Enclosure structures.
#pragma once

#include <expected>

#include "base/bytes.h"
#include "base/tool_error.h"
#include "firmware/entry_point.h"
#include "firmware/smbios_structure.h"

namespace zim {

// The three strings, bytes exactly as stored, viewed in the table bytes that
// read_hardware_descriptors was given: the driver keeps those until the run
// ends, and nothing is copied (188 instructions less than three copies on
// small3).
struct HardwareDescriptors {
  Text baseboard;
  Text system;
  Text enclosure;
};

// Walks the table once; the result views `table`, which must outlive it. The first walk error is logged at Error level and
// ends the walk; the result is then decided from what was kept. Fails with
// "DMI: missing base board", "DMI: missing system" or
// "DMI: missing chassis/enclosure", tested in that order.
std::expected<HardwareDescriptors, ToolError> read_hardware_descriptors(const EntryPointInfo& entry_point, Bytes table);

}  // namespace zim
