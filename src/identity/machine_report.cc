#include "identity/machine_report.h"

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

MachineReport derive_machine_report(const FirmwareTables& tables, ReportLineSink on_line) {
  MachineReport report{HexText{}, std::nullopt, std::nullopt, HexText{}, {}};
  auto descriptors = read_hardware_descriptors(tables.entry_point, tables.table.bytes(), &report.walk_error);
  if (descriptors) {
    report.serial = format_machine_serial(compute_machine_serial(*descriptors));
    report.serial_numbers.emplace(std::move(*descriptors));
  } else {
    report.serial = std::unexpected(std::move(descriptors.error()));
  }
  // A serial that cannot be derived is shown empty; its error is dropped.
  on_line({"hid = \"", report.serial ? report.serial->view() : std::string_view{}, "\""});
  auto uuid = single_system_uuid(collect_system_uuids(tables.entry_point, tables.table.bytes()));
  if (!uuid) {
    report.uuid = std::unexpected(std::move(uuid.error()));
    return report;
  }
  report.uuid_bytes = *uuid;
  report.uuid = format_system_uuid(*uuid);
  report.cpu_digits_size = static_cast<std::uint8_t>(logical_cpu_count_text(report.cpu_digits).size());
  on_line({"system_uuid = \"", report.uuid->view(), "\""});
  on_line({"PROC = ", report.cpu_count_text(), {}});
  return report;
}

}  // namespace zim
