#include "identity/hardware_descriptors.h"

#include <optional>

#include "firmware/structure_walk.h"
#include "log/logger.h"

namespace zim {
namespace {

std::string owned(Text text) { return std::string(reinterpret_cast<const char*>(text.data()), text.size()); }

struct Slots {
  std::optional<Text> baseboard, system, enclosure;

  void keep(const SmbiosStructure& structure) {
    if (const auto* info = std::get_if<SystemInfo>(&structure)) {
      system = info->serial_number;
      log(Level::Debug, "Extracted system information");
    } else if (const auto* board = std::get_if<BaseboardInfo>(&structure)) {
      baseboard = board->serial_number;
      log(Level::Debug, "Extracted baseboard information");
    } else if (const auto* enclosure_info = std::get_if<EnclosureInfo>(&structure)) {
      enclosure = enclosure_info->serial_number;
      log(Level::Debug, "Extracted enclosure information");
    }
  }
};

}  // namespace

std::expected<HardwareDescriptors, ToolError> read_hardware_descriptors(const EntryPointInfo& entry_point,
                                                                        Bytes table) {
  StructureWalk walk = start_walk(table, entry_point);
  Slots slots;
  while (auto item = next_structure(walk)) {
    if (!*item) {
      log(Level::Error, "DMI structures reading error: ", item->error());
      break;
    }
    slots.keep(**item);
  }
  if (!slots.baseboard) return std::unexpected(ToolError::message("DMI: missing base board"));
  if (!slots.system) return std::unexpected(ToolError::message("DMI: missing system"));
  if (!slots.enclosure) return std::unexpected(ToolError::message("DMI: missing chassis/enclosure"));
  return HardwareDescriptors{owned(*slots.baseboard), owned(*slots.system), owned(*slots.enclosure)};
}

}  // namespace zim
