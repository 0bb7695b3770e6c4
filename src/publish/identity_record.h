// IdentityRecord: the published identity, a state and the values it holds, from the report's derivation or from the tables' failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <optional>

#include "base/tool_error.h"
#include "identity/identity_quality.h"
#include "identity/machine_report.h"

namespace zim::publish {

// The states and what each key holds; the Ansible fact
// (packaging/ansible/roles/zim_serial_fact/files/zim_serial_fact.py) gives the
// same object from zim-serial -r, and zim-serial-publish(8) states them for
// both. Its tool-missing and bad-output states come from running the tool,
// which the publisher does not.
//   state           hid, system_uuid, cpus           error
//   ok              from the report                  the serial walk's error ("" on sound tables)
//   no-serial       "", from the report              the walk's error and why the serial failed
//   tables-missing  "", "", null                     the failure to open a table file that is not there
//   tool-error      "", "", null                     the walk's error and the failure (damaged or unreadable tables, no single UUID)
enum class IdentityState : std::uint8_t { Ok, NoSerial, TablesMissing, ToolError };

std::string_view state_name(IdentityState state);

struct IdentityRecord {
  IdentityState state = IdentityState::ToolError;
  std::string hid;
  std::string system_uuid;
  std::string cpus;  // decimal; empty for null
  std::string error;
  // The judging of what the hid and the UUID were derived from; none where
  // that value is not published. Never the strings themselves.
  std::optional<SerialClasses> serials;
  std::optional<HidQuality> hid_quality;
  std::optional<UuidClass> uuid_quality;
};

// From a derived report, its walk error included.
IdentityRecord identity_of_report(const MachineReport& report);

// From tables that could not be loaded.
IdentityRecord identity_of_load_failure(const ToolError& error);

}  // namespace zim::publish
