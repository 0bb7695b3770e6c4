// MachineReport: what the report derives from the tables (the serial text or its failure, the UUID text or its failure, the CPU count) and its lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "base/tool_error.h"
#include "firmware/firmware_tables.h"
#include "identity/hex_text.h"

namespace zim {

// The serial derivation from the tables, formatted; fails as
// read_hardware_descriptors does.
std::expected<HexText, ToolError> machine_serial_text(const FirmwareTables& tables);

// The single System UUID, formatted; fails as single_system_uuid does.
std::expected<HexText, ToolError> system_uuid_text(const FirmwareTables& tables);

// Both derivations, the serial's walk first, then the UUID's, and the CPU
// count once the UUID is derived: zim-serial -r and the publisher take every
// value from here.
struct MachineReport {
  std::expected<HexText, ToolError> serial;
  std::expected<HexText, ToolError> uuid;
  // The count in decimal; empty when the UUID failed, since the report then
  // ends before its PROC line.
  std::array<char, 10> cpu_digits{};
  std::uint8_t cpu_digits_size = 0;

  std::string_view cpu_count_text() const { return {cpu_digits.data(), cpu_digits_size}; }
};

// One report line without its line feed, as the pieces that make it.
using ReportLine = std::array<std::string_view, 3>;

// Given each line of the report the moment it is complete, before the next
// derivation starts: the hid line (empty quotes when the serial failed), then
// the system_uuid and PROC lines when the UUID was derived. zim-serial -r
// prints each there, so that the hid line is out before the UUID's walk
// begins and stays out whatever that walk finds; the publisher keeps them.
using ReportLineSink = void (*)(const ReportLine& line);

MachineReport derive_machine_report(const FirmwareTables& tables, ReportLineSink on_line);

}  // namespace zim
