// IdentityRecord: the published identity, a state and the values it holds, from the report's derivation or from the tables' failure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/tool_error.h"
#include "identity/machine_report.h"

namespace zim::publish {

// The states and what each key holds; the Ansible fact
// (packaging/ansible/roles/zim_serial_fact/files/zim_serial_fact.py) gives the
// same object from zim-serial -r, and zim-serial-publish(8) states them for
// both. Its tool-missing and bad-output states come from running the tool,
// which the publisher does not.
//   state           hid, system_uuid, cpus           error
//   ok              from the report                  the walk errors logged ("" on sound tables)
//   no-serial       "", from the report              the walk errors and why the serial failed
//   tables-missing  "", "", null                     the failure to open a table file that is not there
//   tool-error      "", "", null                     the walk errors and the failure (damaged or unreadable tables, no single UUID)
enum class IdentityState : std::uint8_t { Ok, NoSerial, TablesMissing, ToolError };

std::string_view state_name(IdentityState state);

struct IdentityRecord {
  IdentityState state = IdentityState::ToolError;
  std::string hid;
  std::string system_uuid;
  std::string cpus;  // decimal; empty for null
  std::string error;
};

// From a derived report and the walk errors logged while it was derived.
IdentityRecord identity_of_report(const MachineReport& report, std::span<const std::string> walk_errors);

// From tables that could not be loaded.
IdentityRecord identity_of_load_failure(const ToolError& error);

}  // namespace zim::publish
