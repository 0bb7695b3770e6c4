#include "firmware/structure_walk.h"

#include <algorithm>

#include "firmware/string_set_end.h"

namespace zim {
namespace {

constexpr std::size_t kHeaderSize = 4;

// A structure whose header lies this far or further from the end of the
// table bytes has room ahead for its longest formatted area and the string
// scan's blocks, and so for every read of its reference check: nothing is
// tested for it but the limit.
constexpr std::size_t kRoomAhead = 255 + kScanReach;
// What became of one structure.
enum class Framed : std::uint8_t { Passed, Yielded, Ended };

// Frames the structure at `next` and moves `next` past it; Yielded where the
// step returns it, or its error, in `step`; Ended at a framing error, which
// `step` holds. kRoom: the structure has kRoomAhead bytes ahead.
template <bool kRoom>
[[gnu::always_inline]] inline Framed frame(StructureWalk& walk, WalkStep& step, const std::uint8_t* data,
                                           const std::uint8_t* end, const std::uint8_t*& stop,
                                           const std::uint8_t*& next) {
  using namespace walk_action;
  const std::uint8_t* const header = next;
  const std::uint8_t length = header[1];
  // The offset of an error is made only where there is one: held across the
  // loop, it was spilled to the stack at every structure. Offsets are below
  // the 32-bit limit, so they fit the error's field.
  const auto offset = [header, data] { return static_cast<std::uint32_t>(header - data); };

  // The formatted area has to end before the limit, strictly: header +
  // length < stop. A length byte below 4 is shorter than the structure's
  // own header, so nothing tells where the structure ends (zero padding
  // after End-of-Table in a version-2 table reads this way). It is a framing
  // error like an overrun, with the same text: the walk ends instead of
  // guessing the next structure's place. One unsigned compare tests both, a
  // length below 4 wrapping round to a huge one.
  if (std::size_t{length} - kHeaderSize >= static_cast<std::size_t>(stop - header) - kHeaderSize) {
    step.kind = WalkStep::Kind::Error;
    step.error = StructureError::overrun(offset(), length);
    return Framed::Ended;
  }
  const std::uint8_t action = walk.actions[header[0]];
  const unsigned group = action & kGroupBits;
  const std::uint8_t* const strings = header + length;
  // A string set may end beyond the limit, inside the table bytes.
  const StringSetEnd set = find_string_set_end<kRoom>(strings, end, group != 0);
  if (set.zero == nullptr) {
    step.kind = WalkStep::Kind::Error;
    step.error = StructureError::unterminated(offset());
    return Framed::Ended;
  }
  // Past this structure before checking it, so that a decoding error
  // leaves the walk ready for the next structure.
  next = set.zero + 2;
  // A structure that is not yielded and whose strings are not checked costs
  // its framing alone, with no view and no step built.
  if (action == 0) return Framed::Passed;
  if ((action & kEndsTheTable) != 0) {
    stop = next;
    walk.table_limit = static_cast<std::uint64_t>(next - data);
  }

  // The references are looked up one by one, which picks the error a
  // structure reports, only where an index names no string.
  const bool check = group != 0 && ((action & kInOrder) != 0 ||
                                    (*walk.plans)[group].names_a_missing_string(header + kHeaderSize, length - kHeaderSize,
                                                                                set.strings));
  const bool yield = (action & kYield) != 0;
  if (!check && !yield) return Framed::Passed;
  StructureView& view = step.structure;
  view.type = header[0];
  view.handle = static_cast<std::uint16_t>(header[2] | header[3] << 8);
  view.version = walk.version;
  view.formatted = Bytes{header + kHeaderSize, length - kHeaderSize};
  view.strings = Bytes{strings, static_cast<std::size_t>(next - strings)};
  if (check) {
    if (const auto error = reference_error(view, set.strings)) {
      step.kind = WalkStep::Kind::Error;
      step.error = *error;
      return Framed::Yielded;
    }
  }
  if (!yield) return Framed::Passed;
  step.kind = WalkStep::Kind::Structure;
  return Framed::Yielded;
}

}  // namespace

StructureWalk start_walk(Bytes table, const EntryPointInfo& entry_point, const WalkActions& actions) {
  StructureWalk walk;
  walk.table = table;
  walk.table_limit = entry_point.table_limit;
  walk.version = entry_point.version;
  const std::size_t of_class = version_class(walk.version);
  walk.actions = actions.of_class[of_class].data();
  walk.plans = &kPlansOfClass[of_class];
  return walk;
}

WalkStep next_structure(StructureWalk& walk) {
  WalkStep step;
  if (walk.finished) return step;
  const std::uint8_t* const data = walk.table.data();
  const std::uint8_t* const end = data + walk.table.size();
  // Where the table bytes end before the limit, their end takes its place.
  const std::uint8_t* stop = data + std::min<std::uint64_t>(walk.table_limit, walk.table.size());
  // The position is followed as a pointer, and stored only where the step
  // returns: no sums of offsets in the loop.
  const std::uint8_t* next = data + walk.position;
  // The headers before `roomy` lie before the limit and have kRoomAhead
  // bytes ahead, so one compare a structure tests both, in place of a test
  // of room for each scan.
  const auto roomy_before = [&] {
    const auto limit = stop - data - static_cast<std::ptrdiff_t>(kHeaderSize) + 1;
    const auto room = end - data - static_cast<std::ptrdiff_t>(kRoomAhead) + 1;
    return data + std::max<std::ptrdiff_t>(0, std::min(limit, room));
  };
  const std::uint8_t* roomy = roomy_before();
  Framed framed = Framed::Passed;
  while (framed == Framed::Passed) {
    if (next < roomy) {
      const std::uint8_t* const stop_before = stop;
      framed = frame<true>(walk, step, data, end, stop, next);
      // End-of-Table moved the limit.
      if (stop != stop_before) roomy = roomy_before();
      continue;
    }
    // A string set may have ended past the limit, so the header can lie
    // beyond it.
    if (stop - next < static_cast<std::ptrdiff_t>(kHeaderSize)) break;
    framed = frame<false>(walk, step, data, end, stop, next);
  }
  if (framed == Framed::Yielded) {
    walk.position = static_cast<std::uint64_t>(next - data);
    return step;
  }
  // No room for another header, or a framing error, where the position
  // stays on the structure that failed: the walk is over.
  walk.finished = true;
  walk.position = static_cast<std::uint64_t>(next - data);
  return step;
}

}  // namespace zim
