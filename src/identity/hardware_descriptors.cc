#include "identity/hardware_descriptors.h"

#include <cstring>
#include <optional>

#include "firmware/identity_fields.h"
#include "firmware/structure_walk.h"
#include "log/logger.h"

namespace zim {
namespace {

std::uint8_t* copy_to(std::uint8_t* out, Bytes text) {
  // An empty Serial Number may be a view of no bytes whose data() is null.
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

HardwareDescriptors::HardwareDescriptors(Bytes baseboard, Bytes system, Bytes enclosure)
    : system_begin_(baseboard.size()),
      enclosure_begin_(system_begin_ + system.size()),
      size_(enclosure_begin_ + enclosure.size()) {
  std::uint8_t* out = inline_.data();
  if (size_ > kInline) {
    // Longer serials: one heap block, as a std::string would
    // take (and, as it would, the end of the process when memory runs out).
    heap_ = std::make_unique_for_overwrite<std::uint8_t[]>(size_);
    out = heap_.get();
  }
  copy_to(copy_to(copy_to(out, baseboard), system), enclosure);
}

std::expected<HardwareDescriptors, ToolError> read_hardware_descriptors(const EntryPointInfo& entry_point,
                                                                        Bytes table,
                                                                        std::optional<StructureError>* walk_error) {
  // The last structure of each kind is kept as it stands in the table; its
  // serial number is looked up once, when the walk is over.
  std::optional<StructureView> baseboard, system, enclosure;
  static constexpr WalkActions kActions = walk_actions(StructureTypes::of({1, 2, 3}), WalkChecks::EveryType);
  StructureWalk walk = start_walk(table, entry_point, kActions);
  while (true) {
    const WalkStep step = next_structure(walk);
    if (step.kind == WalkStep::Kind::End) break;
    if (step.kind == WalkStep::Kind::Error) {
      log(Level::Error, kWalkErrorText, step.error);
      if (walk_error != nullptr) *walk_error = step.error;
      break;
    }
    switch (step.structure.type) {
      case 1:
        system = step.structure;
        log(Level::Debug, "Extracted system information");
        break;
      case 2:
        baseboard = step.structure;
        log(Level::Debug, "Extracted baseboard information");
        break;
      case 3:
        enclosure = step.structure;
        log(Level::Debug, "Extracted enclosure information");
        break;
      default:
        break;
    }
  }
  if (!baseboard) return std::unexpected(ToolError::message("DMI: missing base board"));
  if (!system) return std::unexpected(ToolError::message("DMI: missing system"));
  if (!enclosure) return std::unexpected(ToolError::message("DMI: missing chassis/enclosure"));
  return std::expected<HardwareDescriptors, ToolError>{std::in_place, serial_number(*baseboard), serial_number(*system),
                                                       serial_number(*enclosure)};
}

}  // namespace zim
