#include "firmware/structure_walk.h"

#include <algorithm>
#include <cstring>

#include "firmware/string_references.h"

namespace zim {
namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::uint8_t kEndOfTable = 127;

}  // namespace

StructureWalk start_walk(Bytes table, const EntryPointInfo& entry_point, StructureTypes yields) {
  StructureWalk walk;
  walk.table = table;
  walk.table_limit = entry_point.table_limit;
  walk.major = entry_point.major_version;
  walk.minor = entry_point.minor_version;
  walk.yields = yields;
  return walk;
}

WalkStep next_structure(StructureWalk& walk) {
  WalkStep step;
  const auto fail = [&step](const StructureError& error) {
    step.kind = WalkStep::Kind::Error;
    step.error = error;
  };
  if (walk.finished) return step;
  const std::uint8_t* const data = walk.table.data();
  // A structure that is not yielded and whose strings are not checked costs
  // its framing alone, with no view and no step built: passing over them
  // inside the step took the serial's walk over the 1 MiB table of 64-byte
  // structures from 3.90 to 3.18 million instructions.
  while (true) {
    // Where the table bytes end before the limit, their end takes its place.
    const std::uint64_t stop = std::min<std::uint64_t>(walk.table_limit, walk.table.size());
    const std::uint64_t at = walk.position;
    if (at + kHeaderSize > stop) {
      walk.finished = true;
      return step;
    }
    const std::uint8_t* const header = data + at;
    const std::uint8_t type = header[0];
    const std::uint8_t length = header[1];
    // Offsets are below the 32-bit limit, so they fit the error's field.
    const auto offset = static_cast<std::uint32_t>(at);

    // The formatted area has to end before the limit, strictly. A length
    // byte below 4 is shorter than the structure's own header, so nothing
    // tells where the structure ends (zero padding after End-of-Table in a
    // version-2 table reads this way). It is a framing error like an
    // overrun, with the same text: the walk ends instead of guessing the
    // next structure's place.
    if (at + length >= stop || length < kHeaderSize) {
      walk.finished = true;
      fail(StructureError::overrun(offset, length));
      return step;
    }
    const std::uint8_t* const strings = header + length;
    // A zero in the last byte of the table could not be the first of a pair.
    const std::uint8_t* const last = data + walk.table.size() - 1;
    // The end of the string set and, on the way, its number of strings:
    // every zero before the terminating pair ends one string, but for a
    // stray zero at the very start, the only place where an empty piece can
    // stand (string_set.h has the rule). One memchr a string and no
    // callback took the walk over the 1 MiB table from 4.31 to 3.90 million
    // instructions.
    const std::uint8_t* piece = strings;
    const std::uint8_t* zero = nullptr;
    std::uint32_t zeros = 0;
    while (true) {
      zero = piece < last ? static_cast<const std::uint8_t*>(std::memchr(piece, 0, static_cast<std::size_t>(last - piece)))
                          : nullptr;
      if (zero == nullptr) {
        walk.finished = true;
        fail(StructureError::unterminated(offset));
        return step;
      }
      ++zeros;
      if (zero[1] == 0) break;
      piece = zero + 1;
    }
    // Past this structure before checking it, so that a decoding error
    // leaves the walk ready for the next structure.
    walk.position = static_cast<std::uint64_t>(zero - data) + 2;
    if (type == kEndOfTable && walk.major >= 3) walk.table_limit = walk.position;

    const bool yielded = walk.yields.contains(type);
    if (!yielded && !kCheckedTypes.contains(type)) continue;

    StructureView& view = step.structure;
    view.type = type;
    view.handle = static_cast<std::uint16_t>(header[2] | header[3] << 8);
    view.major = walk.major;
    view.minor = walk.minor;
    view.formatted = Bytes{header + kHeaderSize, length - kHeaderSize};
    view.strings = Bytes{strings, static_cast<std::size_t>(zero + 2 - strings)};
    const std::uint32_t string_count = zeros - (strings[0] == 0 ? 1u : 0u);
    if (!references_resolve(view, string_count)) {
      if (const auto error = reference_error(view, string_count)) {
        fail(*error);
        return step;
      }
    }
    if (yielded) {
      step.kind = WalkStep::Kind::Structure;
      return step;
    }
  }
}

}  // namespace zim
