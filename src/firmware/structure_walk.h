// StructureWalk: one walk over the SMBIOS structure table, framing one structure per step.
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.h"
#include "firmware/entry_point.h"
#include "firmware/string_references.h"
#include "firmware/structure_error.h"
#include "firmware/structure_types.h"
#include "firmware/structure_view.h"

namespace zim {

// Whose string references a walk checks. EveryType: those of every type
// that has them, so that the walk yields every error in the table, as the
// serial's, which stops at the first, must see. YieldedTypes: those of the
// yielded types alone, for a walk that passes over errors, as the UUID's:
// another type's error could change nothing it returns, and the walk then
// frames the other structures and no more. Framing errors end every walk.
enum class WalkChecks : std::uint8_t { EveryType, YieldedTypes };

// The bits of an action byte: what a step does with a structure of one type,
// read with one load a structure in place of a yield test, a checked-type
// test and an End-of-Table test.
namespace walk_action {
// The low four bits: the group of the type's reference plan, 0 for a type
// whose references are not checked.
inline constexpr std::uint8_t kGroupBits = 0x0F;
inline constexpr std::uint8_t kYield = 0x10;
// End-of-Table in a version-3 table: the limit becomes the structure's end.
inline constexpr std::uint8_t kEndsTheTable = 0x20;
// The references are looked up one by one (ReferenceCheck::InOrder).
inline constexpr std::uint8_t kInOrder = 0x40;
}  // namespace walk_action

// End-of-Table ends a table from this version on; in an older one the walk
// goes on to the limit.
inline constexpr SmbiosVersion kEndOfTableEnds{3, 0};
inline constexpr std::uint8_t kEndOfTable = 127;

// The versions at which a walk's work changes, each once and in rising
// order: those from which a string reference is looked up, and
// kEndOfTableEnds. Every table from one of them to the next is walked
// alike, so a walk's actions and plans are settled at compile time for
// each such class of versions, and a walk starts by picking its class.
struct VersionClasses {
  std::array<SmbiosVersion, std::size(kStringReferences) + 2> since{};
  std::size_t count = 0;

  constexpr void add(SmbiosVersion version) {
    std::size_t i = 0;
    while (i < count && since[i] < version) ++i;
    if (i < count && since[i] == version) return;
    for (std::size_t j = count++; j > i; --j) since[j] = since[j - 1];
    since[i] = version;
  }
};
inline constexpr VersionClasses kVersionClasses = [] {
  VersionClasses classes;
  classes.add(SmbiosVersion{});
  classes.add(kEndOfTableEnds);
  for (const StringReference& reference : kStringReferences) classes.add(reference.since);
  return classes;
}();
inline constexpr std::size_t kVersionClassCount = kVersionClasses.count;

// The class of a table of `version`.
constexpr std::size_t version_class(SmbiosVersion version) {
  std::size_t i = 0;
  while (i + 1 < kVersionClassCount && kVersionClasses.since[i + 1] <= version) ++i;
  return i;
}

// The reference plans of every class.
inline constexpr auto kPlansOfClass = [] {
  std::array<ReferencePlans, kVersionClassCount> plans{};
  for (std::size_t c = 0; c < kVersionClassCount; ++c) plans[c] = reference_plans(kVersionClasses.since[c]);
  return plans;
}();

// The action bytes of a walk, one a type, for a table of each class of
// versions. Made at compile time for the walks of the tool, so that a walk
// starts by picking them, not by writing them.
struct WalkActions {
  std::array<std::array<std::uint8_t, 256>, kVersionClassCount> of_class{};
};

// The actions of a walk that yields the structures of the types in `yields`
// only; the others are framed and, as `checks` says, checked, and their
// errors yielded.
constexpr WalkActions walk_actions(const StructureTypes& yields, WalkChecks checks) {
  WalkActions actions;
  for (std::size_t c = 0; c < kVersionClassCount; ++c) {
    const SmbiosVersion version = kVersionClasses.since[c];
    for (std::size_t type = 0; type < 256; ++type) {
      std::uint8_t action = yields.contains(static_cast<std::uint8_t>(type)) ? walk_action::kYield : 0;
      const bool checked = checks == WalkChecks::EveryType || action != 0;
      switch (checked ? reference_check(static_cast<std::uint8_t>(type), version) : ReferenceCheck::None) {
        case ReferenceCheck::None: break;
        case ReferenceCheck::Planned: action |= kReferenceGroupOfType[type]; break;
        case ReferenceCheck::InOrder: action |= kReferenceGroupOfType[type]; action |= walk_action::kInOrder; break;
      }
      if (type == kEndOfTable && version >= kEndOfTableEnds) action |= walk_action::kEndsTheTable;
      actions.of_class[c][type] = action;
    }
  }
  return actions;
}

// Every structure yielded, every reference checked.
inline constexpr WalkActions kEveryStructure = walk_actions(StructureTypes::all(), WalkChecks::EveryType);

struct StructureWalk {
  Bytes table;
  // Kept wide so that no sum of a position and a length can wrap.
  std::uint64_t table_limit = 0;
  std::uint64_t position = 0;
  SmbiosVersion version;
  bool finished = false;
  // The walk's action bytes for its table's class of versions, and the
  // reference plans of that class by group.
  const std::uint8_t* actions = nullptr;
  const ReferencePlans* plans = nullptr;
};

// What one step yields: the end of the walk, a framed structure whose string
// references resolve (identity_fields.h reads what the tool needs of it), or
// an error.
struct WalkStep {
  enum class Kind : std::uint8_t { End, Structure, Error };
  Kind kind = Kind::End;
  StructureView structure;  // Structure
  StructureError error;     // Error
};

// A walk that does what `actions` says (walk_actions); they must outlive it.
StructureWalk start_walk(Bytes table, const EntryPointInfo& entry_point,
                         const WalkActions& actions = kEveryStructure);

// One step: on to the next structure of a yielded type, or the first error
// on the way, or the end. After a framing error, and after the end, every
// step yields the end.
WalkStep next_structure(StructureWalk& walk);

}  // namespace zim
