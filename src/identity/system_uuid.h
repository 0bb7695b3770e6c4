// SystemUuid: the UUID of the System Information structure, collected from the table, and its uppercase text form.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "base/bytes.h"
#include "base/tool_error.h"
#include "firmware/entry_point.h"
#include "identity/hex_text.h"

namespace zim {

// The 16 bytes at 08h-17h in stored order: nothing swapped.
struct SystemUuid {
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const SystemUuid&, const SystemUuid&) = default;
};

// Every System Information UUID in table order. Walk errors are passed over;
// a framing error ends the walk. Cannot fail.
std::vector<SystemUuid> collect_system_uuids(const EntryPointInfo& entry_point, Bytes table);

// The only element, or "DMI contains no system-uuid" /
// "DMI contains multiple system-uuid's".
std::expected<SystemUuid, ToolError> single_system_uuid(std::vector<SystemUuid>&& uuids);

// 32 uppercase hexadecimal digits, no hyphens.
HexText format_system_uuid(const SystemUuid& uuid);

}  // namespace zim
