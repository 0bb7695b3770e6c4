#include "firmware/structure_walk.h"

#include <algorithm>

#include "firmware/string_references.h"
#include "firmware/string_set.h"

namespace zim {
namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::uint8_t kEndOfTable = 127;

}  // namespace

StructureWalk start_walk(Bytes table, const EntryPointInfo& entry_point) {
  StructureWalk walk;
  walk.table = table;
  walk.table_limit = entry_point.table_limit;
  walk.major = entry_point.major_version;
  walk.minor = entry_point.minor_version;
  return walk;
}

WalkStep next_structure(StructureWalk& walk) {
  // One result, filled in place and returned without a copy; with the
  // references tested inline (string_references.h) this took the walk over
  // the 1 MiB table of 64-byte structures from 4.85 to 4.33 million
  // instructions, against a first version that did neither.
  WalkStep step;
  const auto fail = [&step](const StructureError& error) {
    step.kind = WalkStep::Kind::Error;
    step.error = error;
  };
  // Where the table bytes end before the limit, their end takes its place.
  const std::uint64_t stop = std::min<std::uint64_t>(walk.table_limit, walk.table.size());
  const std::uint64_t at = walk.position;
  if (walk.finished || at + kHeaderSize > stop) {
    walk.finished = true;
    return step;
  }
  const std::uint8_t* const header = walk.table.data() + at;
  const std::uint8_t type = header[0];
  const std::uint8_t length = header[1];
  // Offsets are below the 32-bit limit, so they fit the error's field.
  const auto offset = static_cast<std::uint32_t>(at);

  // The formatted area has to end before the limit, strictly. A length byte
  // below 4 is shorter than the structure's own header, so nothing tells
  // where the structure ends (zero padding after End-of-Table in a version-2
  // table reads this way). It is a framing error like an overrun, with the
  // same text: the walk ends instead of guessing the next structure's place.
  if (at + length >= stop || length < kHeaderSize) {
    walk.finished = true;
    fail(StructureError::overrun(offset, length));
    return step;
  }
  const std::size_t strings_start = static_cast<std::size_t>(at) + length;
  // The strings are counted only for the types whose references are checked;
  // the others need the end of the set alone.
  const auto references = string_references_of(type);
  std::uint32_t string_count = 0;
  const auto zero = references.empty() ? scan_string_set(walk.table, strings_start, [](Bytes) { return true; })
                                       : scan_string_set(walk.table, strings_start, [&](Bytes) {
                                           ++string_count;
                                           return true;
                                         });
  if (!zero) {
    walk.finished = true;
    fail(StructureError::unterminated(offset));
    return step;
  }
  // Past this structure before checking it, so that a decoding error leaves
  // the walk ready for the next structure.
  walk.position = *zero + 2;
  if (type == kEndOfTable && walk.major >= 3) walk.table_limit = walk.position;

  StructureView& view = step.structure;
  view.type = type;
  view.handle = static_cast<std::uint16_t>(header[2] | header[3] << 8);
  view.major = walk.major;
  view.minor = walk.minor;
  view.formatted = Bytes{header + kHeaderSize, length - kHeaderSize};
  view.strings = Bytes{walk.table.data() + strings_start, *zero + 2 - strings_start};
  if (references_resolve(view, references, string_count)) {
    step.kind = WalkStep::Kind::Structure;
  } else {
    fail(reference_error(view, string_count));
  }
  return step;
}

}  // namespace zim
