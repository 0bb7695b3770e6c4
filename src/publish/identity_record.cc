#include "publish/identity_record.h"

#include <cerrno>

namespace zim::publish {
namespace {

// The error's text as one line, its cause after ": " (what the top-level
// report shows on two).
std::string one_line(const ToolError& error) {
  std::string text = error.text;
  if (error.kind == ToolError::Kind::Io) {
    text += ": ";
    text += error.cause;
  }
  return text;
}

// The walk's error, as its log record says it, then the failure, joined by
// "; ".
std::string joined(const std::optional<StructureError>& walk_error, const std::string& failure) {
  std::string text;
  if (walk_error) {
    text = kWalkErrorText;
    append_text(text, *walk_error);
  }
  if (!failure.empty()) {
    if (!text.empty()) text += "; ";
    text += failure;
  }
  return text;
}

}  // namespace

std::string_view state_name(IdentityState state) { return kStates[static_cast<std::size_t>(state)].name; }

IdentityRecord identity_of_report(const MachineReport& report) {
  IdentityRecord record;
  if (!report.uuid) {
    record.error = joined(report.walk_error, one_line(report.uuid.error()));
    return record;
  }
  record.system_uuid = report.uuid->view();
  record.uuid_quality = classify_uuid(report.uuid_bytes);
  record.cpus = report.cpu_count_text();
  if (report.serial) {
    record.state = IdentityState::Ok;
    record.hid = report.serial->view();
    record.serials = classify_serials(*report.serial_numbers);
    record.error = joined(report.walk_error, {});
  } else {
    record.state = IdentityState::NoSerial;
    record.error = joined(report.walk_error, one_line(report.serial.error()));
  }
  return record;
}

IdentityRecord identity_of_load_failure(const ToolError& error) {
  IdentityRecord record;
  // Only opening a table file can find it absent: the machine (or the
  // container) has no tables. Any other failure is the tables' fault.
  record.state = error.kind == ToolError::Kind::Io && error.os_error == ENOENT ? IdentityState::TablesMissing
                                                                               : IdentityState::ToolError;
  record.error = one_line(error);
  return record;
}

}  // namespace zim::publish
