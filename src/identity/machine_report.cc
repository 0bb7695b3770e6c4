#include "identity/machine_report.h"

#include <charconv>

#include "identity/cpu_count.h"
#include "identity/hardware_descriptors.h"
#include "identity/machine_serial.h"
#include "identity/system_uuid.h"

namespace zim {

std::expected<HexText, ToolError> machine_serial_text(const FirmwareTables& tables) {
  auto descriptors = read_hardware_descriptors(tables.entry_point, tables.table.bytes());
  if (!descriptors) return std::unexpected(std::move(descriptors.error()));
  return format_machine_serial(compute_machine_serial(*descriptors));
}

std::expected<HexText, ToolError> system_uuid_text(const FirmwareTables& tables) {
  auto uuid = single_system_uuid(collect_system_uuids(tables.entry_point, tables.table.bytes()));
  if (!uuid) return std::unexpected(std::move(uuid.error()));
  return format_system_uuid(*uuid);
}

namespace {

// Line `index` of the report (0 hid, 1 system_uuid, 2 PROC), viewing it.
ReportLine report_line(const MachineReport& report, std::size_t index) {
  switch (index) {
    case 0:
      // A serial that cannot be derived is shown empty; its error is dropped.
      return {"hid = \"", report.serial ? report.serial->view() : std::string_view{}, "\""};
    case 1: return {"system_uuid = \"", report.uuid ? report.uuid->view() : std::string_view{}, "\""};
    default: return {"PROC = ", report.cpu_count_text(), {}};
  }
}

}  // namespace

MachineReport derive_machine_report(const FirmwareTables& tables, ReportLineSink on_line) {
  MachineReport report{machine_serial_text(tables), HexText{}};
  if (on_line != nullptr) on_line(report_line(report, 0));
  report.uuid = system_uuid_text(tables);
  if (!report.uuid) return report;
  const auto end = std::to_chars(report.cpu_digits.data(), report.cpu_digits.data() + report.cpu_digits.size(),
                                 logical_cpu_count())
                       .ptr;
  report.cpu_digits_size = static_cast<std::uint8_t>(end - report.cpu_digits.data());
  if (on_line != nullptr) {
    on_line(report_line(report, 1));
    on_line(report_line(report, 2));
  }
  return report;
}

ReportLines report_lines(const MachineReport& report) {
  // Every line is filled, the ones after a UUID failure too, so that nothing
  // is cleared first (9 instructions less for -r on small3); `count` says
  // how many are shown.
  return {{report_line(report, 0), report_line(report, 1), report_line(report, 2)}, report.uuid ? 3u : 1u};
}

}  // namespace zim
