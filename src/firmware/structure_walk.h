// StructureWalk: one walk over the SMBIOS structure table, framing one structure per step.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "firmware/entry_point.h"
#include "firmware/smbios_structure.h"

namespace zim {

struct StructureWalk {
  Bytes table;
  // Kept wide so that no sum of a position and a length can wrap.
  std::uint64_t table_limit = 0;
  std::uint64_t position = 0;
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  bool finished = false;
};

StructureWalk start_walk(Bytes table, const EntryPointInfo& entry_point);

// One step: a structure, an error, or nullopt at the end. After a framing
// error, and after the end, every step yields the end.
std::optional<std::expected<SmbiosStructure, StructureError>> next_structure(StructureWalk& walk);

}  // namespace zim
