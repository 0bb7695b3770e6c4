// HardwareDescriptors: the Serial Numbers of the last Baseboard, System and Enclosure structures, owned.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "base/bytes.h"
#include "base/tool_error.h"
#include "firmware/entry_point.h"
#include "firmware/structure_error.h"

namespace zim {

// Copies of the three strings, bytes exactly as stored, in one block of the
// value's own, laid end to end: baseboard, system, enclosure. Nothing in it
// refers to the table, which may go as soon as the value is made.
class HardwareDescriptors {
 public:
  // One copy of each string and no heap block where they fit inline, as the
  // three serials of most machines do (36 bytes on small3), where a
  // std::string each would take three; longer ones take one heap block of
  // their size.
  static constexpr std::size_t kInline = 128;

  HardwareDescriptors(Bytes baseboard, Bytes system, Bytes enclosure);

  Bytes baseboard() const { return {data(), system_begin_}; }
  Bytes system() const { return {data() + system_begin_, enclosure_begin_ - system_begin_}; }
  Bytes enclosure() const { return {data() + enclosure_begin_, size_ - enclosure_begin_}; }

 private:
  const std::uint8_t* data() const { return heap_ ? heap_.get() : inline_.data(); }

  std::size_t system_begin_;
  std::size_t enclosure_begin_;
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> heap_;
  std::array<std::uint8_t, kInline> inline_;  // written up to size_ only
};

// What the log record of the serial walk's error says before the error.
inline constexpr std::string_view kWalkErrorText = "DMI structures reading error: ";

// Walks the table once. The first walk error is logged at Error level, put
// in *walk_error where one is given, and ends the walk; the result is then
// decided from what was kept. Fails with "DMI: missing base board",
// "DMI: missing system" or "DMI: missing chassis/enclosure", tested in that
// order.
std::expected<HardwareDescriptors, ToolError> read_hardware_descriptors(
    const EntryPointInfo& entry_point, Bytes table, std::optional<StructureError>* walk_error = nullptr);

}  // namespace zim
