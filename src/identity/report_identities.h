// ReportIdentities: the report's serial descriptors and System UUIDs, read in one walk of the table.
#pragma once

#include <expected>
#include <vector>

#include "base/bytes.h"
#include "base/tool_error.h"
#include "firmware/entry_point.h"
#include "identity/hardware_descriptors.h"
#include "identity/system_uuid.h"

namespace zim {

struct ReportIdentities {
  std::expected<HardwareDescriptors, ToolError> descriptors;
  std::vector<SystemUuid> uuids;
};

// What read_hardware_descriptors and collect_system_uuids return, from one
// walk of types 1, 2 and 3 with every reference checked: the serial's
// reading ends at the first walk error, logged as read_hardware_descriptors
// logs it, and the UUIDs' goes on past it. Half the walking of the two
// (small3 -r 32,713 to 28,712 instructions).
ReportIdentities read_report_identities(const EntryPointInfo& entry_point, Bytes table);

}  // namespace zim
