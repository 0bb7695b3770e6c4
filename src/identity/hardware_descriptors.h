// HardwareDescriptors: the Serial Numbers of the last Baseboard, System and Enclosure structures.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/tool_error.h"
#include "firmware/entry_point.h"
#include "firmware/smbios_structure.h"
#include "firmware/structure_types.h"
#include "firmware/structure_walk.h"

namespace zim {

// Owned copies of the three strings, bytes exactly as stored.
struct HardwareDescriptors {
  std::string baseboard;
  std::string system;
  std::string enclosure;

  friend bool operator==(const HardwareDescriptors&, const HardwareDescriptors&) = default;
};

// The reading of read_hardware_descriptors, one walk step at a time, so that
// one walk can feed other readers as well (the report's UUIDs). The last
// structure of each kind is kept as it stands in the table; its serial
// number is looked up once, in result().
class HardwareDescriptorsReader {
 public:
  // The types of the walk it reads.
  static constexpr StructureTypes kTypes = StructureTypes::of({1, 2, 3});

  // Takes one step that is not the end; false once it takes no more: the
  // first walk error, which it logs at Error level.
  bool take(const WalkStep& step);
  std::expected<HardwareDescriptors, ToolError> result() const;

 private:
  std::optional<StructureView> baseboard_, system_, enclosure_;
};

// Walks the table once. The first walk error is logged at Error level and
// ends the walk; the result is then decided from what was kept. Fails with
// "DMI: missing base board", "DMI: missing system" or
// "DMI: missing chassis/enclosure", tested in that order.
std::expected<HardwareDescriptors, ToolError> read_hardware_descriptors(const EntryPointInfo& entry_point, Bytes table);

}  // namespace zim
