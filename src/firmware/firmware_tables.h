// Loading the firmware's SMBIOS data: the entry-point file decoded, then the structure-table file read.
#pragma once

#include <expected>

#include "base/tool_error.h"
#include "firmware/byte_buffer.h"
#include "firmware/entry_point.h"

namespace zim {

inline constexpr const char* kEntryPointPath = "/sys/firmware/dmi/tables/smbios_entry_point";
inline constexpr const char* kTablePath = "/sys/firmware/dmi/tables/DMI";

struct FirmwareTables {
  EntryPointInfo entry_point;
  ByteBuffer table;
};

// The table file is opened only once the entry point is valid.
std::expected<FirmwareTables, ToolError> load_firmware_tables();

}  // namespace zim
