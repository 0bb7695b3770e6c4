#include "identity/hardware_descriptors.h"

#include "firmware/structure_decode.h"
#include "firmware/structure_walk.h"
#include "log/logger.h"

namespace zim {
namespace {

std::string owned(Text text) { return std::string(reinterpret_cast<const char*>(text.data()), text.size()); }

}  // namespace

bool HardwareDescriptorsReader::take(const WalkStep& step) {
  if (step.kind == WalkStep::Kind::Error) {
    log(Level::Error, "DMI structures reading error: ", step.error);
    return false;
  }
  switch (step.structure.type) {
    case 1:
      system_ = step.structure;
      log(Level::Debug, "Extracted system information");
      break;
    case 2:
      baseboard_ = step.structure;
      log(Level::Debug, "Extracted baseboard information");
      break;
    case 3:
      enclosure_ = step.structure;
      log(Level::Debug, "Extracted enclosure information");
      break;
    default:
      break;
  }
  return true;
}

std::expected<HardwareDescriptors, ToolError> HardwareDescriptorsReader::result() const {
  if (!baseboard_) return std::unexpected(ToolError::message("DMI: missing base board"));
  if (!system_) return std::unexpected(ToolError::message("DMI: missing system"));
  if (!enclosure_) return std::unexpected(ToolError::message("DMI: missing chassis/enclosure"));
  return HardwareDescriptors{owned(serial_number(*baseboard_)), owned(serial_number(*system_)),
                             owned(serial_number(*enclosure_))};
}

std::expected<HardwareDescriptors, ToolError> read_hardware_descriptors(const EntryPointInfo& entry_point,
                                                                        Bytes table) {
  HardwareDescriptorsReader reader;
  StructureWalk walk = start_walk(table, entry_point, HardwareDescriptorsReader::kTypes);
  while (true) {
    const WalkStep step = next_structure(walk);
    if (step.kind == WalkStep::Kind::End || !reader.take(step)) break;
  }
  return reader.result();
}

}  // namespace zim
