// MachineReport: what the report derives from the tables (the serial text or its failure with the Serial Numbers and the walk error it found, the UUID text or its failure, the CPU count) and its lines.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/tool_error.h"
#include "firmware/firmware_tables.h"
#include "firmware/structure_error.h"
#include "identity/hardware_descriptors.h"
#include "identity/hex_text.h"
#include "identity/system_uuid.h"

namespace zim {

// The serial derivation from the tables, formatted; fails as
// read_hardware_descriptors does.
std::expected<HexText, ToolError> machine_serial_text(const FirmwareTables& tables);

// The single System UUID, formatted; fails as single_system_uuid does.
std::expected<HexText, ToolError> system_uuid_text(const FirmwareTables& tables);

// Both derivations, the serial's walk first, then the UUID's, and the CPU
// count once the UUID is derived: zim-serial -r and the publisher take every
// value from here, and nothing from the log.
struct MachineReport {
  std::expected<HexText, ToolError> serial;
  // The three Serial Numbers the hid was derived from, where it was.
  std::optional<HardwareDescriptors> serial_numbers;
  // The error that ended the serial's walk (logged too); the UUID's walk
  // passes over errors.
  std::optional<StructureError> walk_error;
  std::expected<HexText, ToolError> uuid;
  // The UUID's bytes, where it was derived.
  SystemUuid uuid_bytes;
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
// A view of the caller's callable, which must outlive the derivation: no
// copy and no heap block.
class ReportLineSink {
 public:
  template <class Take>
    requires(!std::same_as<std::remove_cvref_t<Take>, ReportLineSink> &&
             std::invocable<std::remove_reference_t<Take>&, const ReportLine&>)
  ReportLineSink(Take&& take)  // NOLINT(google-explicit-constructor): a lambda is passed as it is
      : context_(const_cast<void*>(static_cast<const void*>(&take))),
        call_([](void* context, const ReportLine& line) { (*static_cast<std::remove_reference_t<Take>*>(context))(line); }) {}

  void operator()(const ReportLine& line) const { call_(context_, line); }

 private:
  void* context_;
  void (*call_)(void* context, const ReportLine& line);
};

MachineReport derive_machine_report(const FirmwareTables& tables, ReportLineSink on_line);

}  // namespace zim
