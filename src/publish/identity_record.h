// IdentityRecord: the published identity, a state and the values it holds, from the report's derivation or from the tables' failure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

#include "base/tool_error.h"
#include "identity/identity_quality.h"
#include "identity/machine_report.h"

namespace zim::publish {

// The states: how far the derivation got. zim-serial-publish(8) states what
// each means and holds, for the publisher and the Ansible fact alike; this
// table is the one place in the code that names them. The fact's own
// tool-missing and bad-output come from running the tool, which the
// publisher does not.
enum class IdentityState : std::uint8_t { Ok, NoSerial, TablesMissing, ToolError };

struct StateInfo {
  IdentityState state;
  std::string_view name;     // in every output but the report
  std::string_view carries;  // what the identity holds in it, for the metric's HELP text
};

inline constexpr std::array<StateInfo, 4> kStates{{
    {IdentityState::Ok, "ok", "hid, system_uuid and cpus derived"},
    {IdentityState::NoSerial, "no-serial", "system_uuid and cpus derived, the hid not"},
    {IdentityState::TablesMissing, "tables-missing", "no tables to read"},
    {IdentityState::ToolError, "tool-error", "the tables unreadable or damaged, or not one UUID"},
}};
// Indexed by the state's value.
static_assert([] {
  for (std::size_t i = 0; i < kStates.size(); ++i) {
    if (static_cast<std::size_t>(kStates[i].state) != i) return false;
  }
  return true;
}());

std::string_view state_name(IdentityState state);

struct IdentityRecord {
  IdentityState state = IdentityState::ToolError;
  std::string hid;
  std::string system_uuid;
  std::string cpus;  // decimal; empty for null
  std::string error;
  // The judging of what the hid and the UUID were derived from; none where
  // that value is not published. Never the strings themselves.
  // The hid's verdict is theirs (hid_quality).
  std::optional<SerialClasses> serials;
  std::optional<UuidClass> uuid_quality;
};

// From a derived report, its walk error included.
IdentityRecord identity_of_report(const MachineReport& report);

// From tables that could not be loaded.
IdentityRecord identity_of_load_failure(const ToolError& error);

}  // namespace zim::publish
