#include "identity/system_uuid.h"

#include <algorithm>

#include "firmware/identity_fields.h"
#include "firmware/structure_walk.h"

namespace zim {

SystemUuidList collect_system_uuids(const EntryPointInfo& entry_point, Bytes table) {
  SystemUuidList uuids;
  static constexpr WalkActions kActions = walk_actions(StructureTypes::of({1}), WalkChecks::YieldedTypes);
  StructureWalk walk = start_walk(table, entry_point, kActions);
  while (true) {
    const WalkStep step = next_structure(walk);
    // A framing error does not end the loop itself: it is skipped below, and the next step yields
    // the end.
    if (step.kind == WalkStep::Kind::End) break;
    // Errors are not this derivation's concern.
    if (step.kind == WalkStep::Kind::Error || step.structure.type != 1) continue;
    const auto uuid = system_uuid_field(step.structure);
    // A structure without a UUID adds nothing, so it cannot make the list count as multiple.
    if (!uuid) continue;
    SystemUuid kept;
    std::ranges::copy(*uuid, kept.bytes.begin());
    uuids.push_back(kept);
  }
  return uuids;
}

std::expected<SystemUuid, ToolError> single_system_uuid(SystemUuidList&& uuids) {
  const SystemUuidList taken = std::move(uuids);
  if (taken.empty()) return std::unexpected(ToolError::message("DMI contains no system-uuid"));
  // Equal UUIDs count separately: two structures with the same one fail here.
  if (taken.size() > 1) return std::unexpected(ToolError::message("DMI contains multiple system-uuid's"));
  return taken[0];
}

HexText format_system_uuid(const SystemUuid& uuid) { return hex_text(uuid.bytes, HexCase::Upper); }

}  // namespace zim
