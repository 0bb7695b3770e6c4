// Fuzz target: whole structure walks over arbitrary table bytes, under an
// arbitrary entry point (any version, either format, any limit).
//
// Each step is checked against a plain framing of the same bytes: a framed
// structure moves the position past its two terminating zeros, a framing
// error ends the walk where it stands, the walk ends within a number of steps
// that follows from the table's size, and every text a step hands out is one
// whole string of that structure's own string set. A framed structure fails
// exactly as the tests' string-reference oracle says
// (tests/support/string_reference_oracle.h): when one of its string
// references names no string, or its Enclosure SKU Number lies beyond it,
// with the error of the first such reference in lookup order. Every error's
// text is the oracle's, with the offset, length, handle and index found in
// the bytes. A walk of a few types (the serial's, the UUID's, one from the
// input) yields exactly the full walk's structures of those types, and every
// one of its errors, in the same places.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/identity_fields.h"
#include "firmware/structure_walk.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "support/string_reference_oracle.h"

namespace {

using zim::Bytes;
using zim::StructureError;
using zim::Text;

// Where the next structure lies, or why there is none, found by the plainest
// reading of the framing rules.
struct Frame {
  enum class Kind { End, Overrun, Unterminated, Framed } kind = Kind::End;
  std::uint8_t type = 0;
  std::uint8_t length = 0;
  std::uint16_t handle = 0;
  std::uint64_t strings_start = 0;
  std::uint64_t next = 0;  // the byte after the two terminating zeros
};

Frame plain_frame(Bytes table, std::uint64_t position, std::uint64_t limit) {
  const std::uint64_t stop = std::min<std::uint64_t>(limit, table.size());
  Frame frame;
  if (position + 4 > stop) return frame;
  frame.type = table[position];
  frame.length = table[position + 1];
  frame.handle = static_cast<std::uint16_t>(table[position + 2] | table[position + 3] << 8);
  if (position + frame.length >= stop || frame.length < 4) {
    frame.kind = Frame::Kind::Overrun;
    return frame;
  }
  frame.strings_start = position + frame.length;
  for (std::uint64_t i = frame.strings_start; i + 1 < table.size(); ++i) {
    if (table[i] == 0 && table[i + 1] == 0) {
      frame.kind = Frame::Kind::Framed;
      frame.next = i + 2;
      return frame;
    }
  }
  frame.kind = Frame::Kind::Unterminated;
  return frame;
}

using zim::test::string_pieces;

bool same_view(Bytes a, Bytes b) { return a.data() == b.data() && a.size() == b.size(); }

class WalkChecker {
 public:
  WalkChecker(Bytes table, std::uint8_t major, std::uint8_t minor) : table_(table), major_(major), minor_(minor) {}

  bool at_least(std::uint8_t major, std::uint8_t minor) const {
    return major_ > major || (major_ == major && minor_ >= minor);
  }

  // A text handed out for the structure framed by `frame` at `position`:
  // empty, or exactly one of its strings.
  void text(const Text& text, const Frame& frame, const char* field) const {
    if (text.empty()) return;
    const Bytes set = table_.subspan(frame.strings_start, frame.next - frame.strings_start);
    bool found = false;
    for (const Bytes piece : string_pieces(set)) found = found || same_view(piece, text);
    FUZZ_CHECK(found, std::string(field) + " is not one whole string of its structure's string set");
  }
  // The string that the index byte at `offset` names; index 0 where the
  // byte lies outside the formatted area.
  Text named(const Frame& frame, std::uint64_t position, std::size_t offset) const {
    const std::uint8_t index = offset < frame.length ? table_[position + offset] : 0;
    if (index == 0) return {};
    const auto pieces = string_pieces(table_.subspan(frame.strings_start, frame.next - frame.strings_start));
    FUZZ_CHECK(index <= pieces.size(), "a structure yielded although its string index " + std::to_string(index) +
                                           " names no string");
    return pieces[index - 1];
  }

  // What the tool reads of a yielded structure: the Serial Number of types 1
  // to 3 at 07h, the System UUID at 08h from 2.1 on where the structure holds
  // it, and any string by its index.
  void structure(const zim::StructureView& view, const Frame& frame, std::uint64_t position) const {
    if (frame.type >= 1 && frame.type <= 3) {
      const Text serial = zim::serial_number(view);
      text(serial, frame, "serial");
      FUZZ_CHECK(same_view(serial, named(frame, position, 0x07)), "wrong serial number of type " + std::to_string(frame.type));
    }
    if (frame.type == 1) {
      const auto uuid = zim::system_uuid_field(view);
      const bool has_uuid = at_least(2, 1) && frame.length >= 0x18;
      FUZZ_CHECK(uuid.has_value() == has_uuid, "UUID presence does not follow the version and the length");
      if (uuid) FUZZ_CHECK(uuid->data() == table_.data() + position + 0x08, "UUID not at 08h");
    }
    string_lookups(view);
  }

  // The text of the decoding error that the framed structure must yield, or
  // nullopt.
  std::optional<std::string> expected_decoding_error(const Frame& frame, std::uint64_t position) const {
    return zim::test::expected_reference_error(frame.type, frame.handle, {major_, minor_},
                                               table_.subspan(position + 4, frame.length - 4u),
                                               table_.subspan(frame.strings_start, frame.next - frame.strings_start));
  }

  // structure_string against the plain split of the same string set.
  void string_lookups(const zim::StructureView& view) const {
    const auto pieces = string_pieces(view.strings);
    const auto empty = zim::structure_string(view, 0);
    FUZZ_CHECK(empty && empty->empty(), "index 0 is not the empty text");
    const std::size_t last = std::min<std::size_t>(pieces.size() + 1, 255);
    for (std::size_t index = 1; index <= last; ++index) {
      const auto found = zim::structure_string(view, static_cast<std::uint8_t>(index));
      if (index <= pieces.size()) {
        FUZZ_CHECK(found && same_view(*found, pieces[index - 1]), "string " + std::to_string(index) + " is wrong");
      } else {
        FUZZ_CHECK(!found, "string " + std::to_string(index) + " found past the last string");
        bad_index(found.error(), view.type, view.handle, static_cast<std::uint8_t>(index));
      }
    }
  }

  void bad_index(const StructureError& error, std::uint8_t type, std::uint16_t handle, std::uint8_t index) const {
    FUZZ_CHECK(error.kind == StructureError::Kind::BadStringIndex);
    FUZZ_CHECK(error.text() == zim::test::bad_index_text(zim::test::structure_kind_text(type), handle, index),
               error.text() + " for type " + std::to_string(type));
  }

 private:
  Bytes table_;
  std::uint8_t major_, minor_;
};

// What a step yielded and where it left the walk.
struct Yielded {
  zim::WalkStep::Kind kind;
  std::uint8_t type;
  const std::uint8_t* formatted;
  std::string error;
  std::uint64_t position;
  bool finished;
  bool operator==(const Yielded&) const = default;
};

std::vector<Yielded> walk_all(Bytes table, const zim::EntryPointInfo& entry_point, const zim::StructureTypes& types,
                              zim::WalkChecks checks = zim::WalkChecks::EveryType) {
  const zim::WalkActions actions = zim::walk_actions(types, checks);
  zim::StructureWalk walk = zim::start_walk(table, entry_point, actions);
  std::vector<Yielded> steps;
  while (true) {
    const zim::WalkStep step = zim::next_structure(walk);
    const bool error = step.kind == zim::WalkStep::Kind::Error;
    const bool structure = step.kind == zim::WalkStep::Kind::Structure;
    steps.push_back({step.kind, structure ? step.structure.type : std::uint8_t{0},
                     structure ? step.structure.formatted.data() : nullptr, error ? step.error.text() : "",
                     walk.position, walk.finished});
    if (step.kind == zim::WalkStep::Kind::End) return steps;
    FUZZ_CHECK(steps.size() <= table.size() / 6 + 1, "a walk that does not end");
  }
}

// A walk of a few types yields the full walk's structures of those types
// and every one of its errors; with WalkChecks::YieldedTypes, the errors of
// those types' structures and every framing error (the one that ends the
// walk) only. The full walk yields every structure, as a structure or an
// error, so each of its steps concerns the structure where the step before
// left the walk.
void check_filtered_walks(Bytes table, const zim::EntryPointInfo& entry_point, std::uint8_t chosen) {
  const std::vector<Yielded> full = walk_all(table, entry_point, zim::StructureTypes::all());
  for (const zim::StructureTypes& types : {zim::StructureTypes::of({1, 2, 3}), zim::StructureTypes::of({1}),
                                           zim::StructureTypes::of({chosen}), zim::StructureTypes{}}) {
    std::vector<Yielded> wanted, wanted_of_types;
    std::uint64_t start = 0;
    for (const Yielded& step : full) {
      const bool of_types = start < table.size() && types.contains(table[start]);
      start = step.position;
      if (step.kind != zim::WalkStep::Kind::Structure || of_types) wanted.push_back(step);
      if (step.kind == zim::WalkStep::Kind::End || step.finished || of_types) wanted_of_types.push_back(step);
    }
    FUZZ_CHECK(walk_all(table, entry_point, types) == wanted,
               "a walk of a few types differs from the full walk's steps of those types and its errors");
    FUZZ_CHECK(walk_all(table, entry_point, types, zim::WalkChecks::YieldedTypes) == wanted_of_types,
               "a walk that checks the yielded types differs from the full walk's steps of those types and its "
               "framing errors");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = zim::fuzz::parse_table_input(data, size);
  if (!input) return 0;
  const Bytes table = input->table;
  const zim::EntryPointInfo entry_point = zim::fuzz::entry_point_record(*input);

  zim::StructureWalk walk = zim::start_walk(table, entry_point);
  FUZZ_CHECK(walk.position == 0 && !walk.finished);
  FUZZ_CHECK(walk.table_limit == input->limit && walk.version == (zim::SmbiosVersion{input->major, input->minor}));
  FUZZ_CHECK(same_view(walk.table, table), "the walk does not view the whole table bytes");
  const WalkChecker check{table, input->major, input->minor};
  check_filtered_walks(table, entry_point, table.empty() ? std::uint8_t{0} : table[0]);

  // A framed structure takes at least its 4-byte header and two zeros, so a
  // walk yields at most size / 6 structures and then one error or the end.
  const std::size_t bound = table.size() / 6 + 1;
  std::size_t items = 0;
  bool end_of_table_seen = false;
  while (true) {
    const std::uint64_t position = walk.position;
    const Frame frame = plain_frame(table, position, walk.table_limit);
    const zim::WalkStep step = zim::next_structure(walk);
    if (step.kind == zim::WalkStep::Kind::End) {
      FUZZ_CHECK(frame.kind == Frame::Kind::End, "the walk ended before a structure that can be framed at " +
                                                    std::to_string(position));
      FUZZ_CHECK(walk.finished && walk.position == position);
      FUZZ_CHECK(zim::next_structure(walk).kind == zim::WalkStep::Kind::End, "a walk that ended went on");
      break;
    }
    FUZZ_CHECK(!end_of_table_seen, "a version-3 walk went on after End-of-Table");
    FUZZ_CHECK(++items <= bound, "more steps than a table of " + std::to_string(table.size()) + " bytes can hold");
    FUZZ_CHECK(frame.kind != Frame::Kind::End, "a step yielded an item where the walk ends");
    FUZZ_CHECK(walk.position <= table.size(), "position past the table bytes");

    if (step.kind == zim::WalkStep::Kind::Error) {
      const StructureError& error = step.error;
      switch (error.kind) {
        case StructureError::Kind::StructureOverrun:
          // A framed structure's overrun is its Enclosure SKU Number's, a
          // decoding error checked below.
          if (frame.kind == Frame::Kind::Framed) break;
          [[fallthrough]];
        case StructureError::Kind::StringSetUnterminated: {
          const auto wanted = error.kind == StructureError::Kind::StructureOverrun ? Frame::Kind::Overrun
                                                                                   : Frame::Kind::Unterminated;
          FUZZ_CHECK(frame.kind == wanted, "framing error \"" + error.text() + "\" where the framing differs");
          const std::string text = error.kind == StructureError::Kind::StructureOverrun
                                       ? zim::test::overrun_text(position, frame.length)
                                       : zim::test::unterminated_text(position);
          FUZZ_CHECK(error.text() == text, "\"" + error.text() + "\", expected \"" + text + "\"");
          FUZZ_CHECK(walk.finished && walk.position == position, "a framing error did not end the walk in place");
          FUZZ_CHECK(zim::next_structure(walk).kind == zim::WalkStep::Kind::End, "a walk went on after a framing error");
          return 0;
        }
        case StructureError::Kind::BadStringIndex:
          break;
      }
      // A decoding error: past the structure, and the one that the first
      // failing reference in lookup order gives.
      FUZZ_CHECK(frame.kind == Frame::Kind::Framed, "decoding error \"" + error.text() + "\" of a structure that cannot be framed");
      FUZZ_CHECK(!walk.finished && walk.position == frame.next, "a decoding error did not move past its structure");
      const auto expected = check.expected_decoding_error(frame, position);
      FUZZ_CHECK(expected.has_value(), "\"" + error.text() + "\" from a structure whose references all resolve");
      FUZZ_CHECK(error.text() == *expected, "\"" + error.text() + "\", expected \"" + *expected + "\"");
      continue;
    }
    FUZZ_CHECK(frame.kind == Frame::Kind::Framed, "a structure where the framing fails at " + std::to_string(position));
    FUZZ_CHECK(!walk.finished && walk.position == frame.next && walk.position > position);
    const auto expected = check.expected_decoding_error(frame, position);
    FUZZ_CHECK(!expected, "a structure yielded that must fail with \"" + expected.value_or("") + "\"");
    FUZZ_CHECK(step.structure.type == frame.type && step.structure.handle == frame.handle);
    FUZZ_CHECK(step.structure.version == (zim::SmbiosVersion{input->major, input->minor}));
    FUZZ_CHECK(same_view(step.structure.formatted, table.subspan(position + 4, frame.length - 4u)));
    FUZZ_CHECK(same_view(step.structure.strings, table.subspan(frame.strings_start, frame.next - frame.strings_start)));
    check.structure(step.structure, frame, position);
    if (frame.type == 127 && input->major >= 3) {
      FUZZ_CHECK(walk.table_limit == walk.position, "End-of-Table did not set the limit");
      end_of_table_seen = true;
    }
  }
  return 0;
}
