// StructureWalk: one walk over the SMBIOS structure table, framing one structure per step.
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.h"
#include "firmware/entry_point.h"
#include "firmware/smbios_structure.h"
#include "firmware/string_references.h"
#include "firmware/structure_error.h"
#include "firmware/structure_types.h"

namespace zim {

struct StructureWalk {
  Bytes table;
  // Kept wide so that no sum of a position and a length can wrap.
  std::uint64_t table_limit = 0;
  std::uint64_t position = 0;
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  bool finished = false;
  // What a step does with a structure of each type, decided once when the
  // walk starts (structure_walk.cc has the bits): yield it, check its
  // string references, end the walk after it; 0 for framing alone. Left
  // uninitialised, as start_walk writes every byte: zeroing the walk first
  // cost 80 instructions a walk.
  std::array<std::uint8_t, 256> actions;
  // The reference checks of this walk's version, by group (the low bits
  // of an action).
  const ReferencePlans* plans = nullptr;
};

// What one step yields: the end of the walk, a framed structure whose string
// references resolve (decode_structure and its kin in structure_decode.h give
// its fields), or an error.
struct WalkStep {
  enum class Kind : std::uint8_t { End, Structure, Error };
  Kind kind = Kind::End;
  StructureView structure;  // Structure
  StructureError error;     // Error
};

// Whose string references a walk checks. EveryType: those of every type
// that has them, so that the walk yields every error in the table, as the
// serial's, which stops at the first, must see. YieldedTypes: those of the
// yielded types alone, for a walk that passes over errors, as the UUID's:
// another type's error could change nothing it returns, and the walk then
// frames the other structures and no more (small3 -u 25,765 to 24,092
// instructions). Framing errors end every walk.
enum class WalkChecks : std::uint8_t { EveryType, YieldedTypes };

// A walk that yields the structures of the types in `yields` only; the
// others are framed and, as `checks` says, checked, and their errors
// yielded.
StructureWalk start_walk(Bytes table, const EntryPointInfo& entry_point,
                         const StructureTypes& yields = StructureTypes::all(),
                         WalkChecks checks = WalkChecks::EveryType);

// One step: on to the next structure of a yielded type, or the first error
// on the way, or the end. After a framing error, and after the end, every
// step yields the end.
WalkStep next_structure(StructureWalk& walk);

}  // namespace zim
