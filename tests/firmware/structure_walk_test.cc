/*
 * Walks whole SMBIOS tables built in memory and compares the list of steps with the expected one,
 * order included. walk_all starts a walk with a type set and a check mode, calls next_structure
 * until the End step, and has describe turn each step into one line of text. run_cases does this
 * for tables of cases with the default full walk, while the later tests pass narrower type sets to
 * show which structures and errors remain. The shared tables kSystem, kBoard and kEnd are joined
 * with concat, so the offsets in expected errors follow from their sizes.
 */
#include "firmware/structure_walk.h"

#include <gtest/gtest.h>

#include "firmware/identity_fields.h"
#include "identity/hex_text.h"
#include "support/table_builder.h"

namespace zim {
namespace {

using test::ByteVector;
using test::TestStructure;

std::string text_of(Text text) { return std::string(reinterpret_cast<const char*>(text.data()), text.size()); }

// One line per step, so that whole walks compare as lists.
std::string describe(const WalkStep& step) {
  // An error step is told by its text alone, and its structure is not looked at.
  if (step.kind == WalkStep::Kind::Error) return "error: " + step.error.text();
  const StructureView& view = step.structure;
  switch (view.type) {
    case 1: {
      // Goes through the single-field readers, so a yielded System or BaseBoard line also shows
      // that the serial can be read from the view. The UUID prints in stored byte order, so 78 56
      // 34 12 at its start stays 78563412.
      const auto uuid = system_uuid_field(view);
      return "System '" + text_of(serial_number(view)) + "' uuid " +
             (uuid ? hex_text(*uuid, HexCase::Upper) : std::string("none"));
    }
    case 2: return "BaseBoard '" + text_of(serial_number(view)) + "'";
    case 3: return "Enclosure '" + text_of(serial_number(view)) + "'";
    default: return "Other " + std::to_string(view.type);
  }
}

// The defaults give the full walk: every type is yielded and every type is checked. Errors go into
// the same list as structures, so their place among them is compared too.
std::vector<std::string> walk_all(const ByteVector& table, const EntryPointInfo& ep,
                                  StructureTypes types = StructureTypes::all(),
                                  WalkChecks checks = WalkChecks::EveryType) {
  std::vector<std::string> items;
  const WalkActions actions = walk_actions(types, checks);
  StructureWalk walk = start_walk(table, ep, actions);
  // Every step either moves on or ends the walk, so a table of N bytes
  // yields at most N / 4 + 1 items.
  for (std::size_t steps = 0; steps <= table.size() / 4 + 1; ++steps) {
    // The loop allows one step more than the largest number of items, because the End step needs a
    // turn of its own: an empty table gets two steps and uses one.
    const WalkStep step = next_structure(walk);
    if (step.kind == WalkStep::Kind::End) {
      // Asks once more after the end, since a walk that started again or reported its last error
      // twice would otherwise pass unnoticed.
      EXPECT_EQ(next_structure(walk).kind, WalkStep::Kind::End) << "a finished walk stays finished";
      return items;
    }
    items.push_back(describe(step));
  }
  // Reached when the bound runs out, so a walk that stops advancing fails the test instead of
  // hanging it.
  ADD_FAILURE() << "the walk did not end";
  return items;
}

ByteVector concat(std::initializer_list<ByteVector> parts) {
  ByteVector out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Makes a structure of any type from (offset, value) pairs, with offsets counted from the
// structure's start, header included. The fixed handle 0x0042 is the 66 in the expected error
// texts.
TestStructure other(std::uint8_t type, std::uint8_t length, std::initializer_list<std::pair<std::size_t, std::uint8_t>> set,
                    std::vector<std::string> strings = {}) {
  return TestStructure{type, 0x0042, test::fields_of(length, set), std::move(strings), {}, {}};
}

const test::UuidBytes kUuid{0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56,
                            0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

struct WalkCase {
  const char* name;
  std::uint8_t major, minor;
  ByteVector table;
  // This is the length that the entry point declares, which may be smaller or larger than the
  // bytes really present. Both bounds matter to the walk.
  std::optional<std::uint32_t> limit;  // the table's size unless given
  std::vector<std::string> expected;
};

void run_cases(const std::vector<WalkCase>& cases) {
  for (const auto& c : cases) {
    const auto limit = c.limit.value_or(static_cast<std::uint32_t>(c.table.size()));
    EXPECT_EQ(walk_all(c.table, test::entry_point_info(c.major, c.minor, limit)), c.expected) << c.name;
  }
}

// 27 formatted bytes and 19 of strings with their zeros make 46. Some expected offsets below are
// written out as numbers that rest on this size, so changing a string here moves them. kUuid has
// to be defined earlier in the file than this line.
const ByteVector kSystem = test::structure_bytes(test::system_structure(1, {"Maker", "Box", "1.0", "S-1"}, 4, kUuid));
// 8 formatted bytes and 5 of strings make 13.
const ByteVector kBoard = test::structure_bytes(test::baseboard_structure(2, {"B-1"}, 1));
const ByteVector kEnd = test::structure_bytes(test::end_of_table());

TEST(StructureWalk, FramingAndTheEndOfTheWalk) {
  const std::string sys = "System 'S-1' uuid 7856341234127856123456789ABCDEF0";
  const std::size_t sys_size = kSystem.size();
  // The limit binds the formatted area, and a structure of 27 bytes under a limit of 27 already
  // counts as overrunning. Strings may go past it: with a limit of 46 + 10 = 56, the board's
  // formatted area ends at 54 and its strings at 59. The bytes present bind as well, so a board
  // cut to 6 bytes fails even under a limit of 4000. An empty string set still needs two zeros, so
  // a single byte after the formatted area is an unterminated set.
  run_cases({
      {"empty table", 3, 0, {}, {}, {}},
      {"limit below a header", 3, 0, kSystem, 3, {}},
      {"one to three trailing bytes end quietly", 2, 4, concat({kSystem, {1, 2, 3}}), {}, {sys}},
      {"four trailing bytes are a header that overruns", 2, 4, concat({kSystem, {1, 9, 0, 0}}), {},
       {sys, "error: Structure at offset " + std::to_string(sys_size) + " with length 9 extends beyond SMBIOS"}},
      {"formatted area ending at the limit overruns", 2, 4, kSystem, 27, {"error: Structure at offset 0 with length 27 extends beyond SMBIOS"}},
      {"string set may end past the limit", 2, 4, concat({kSystem, kBoard}), static_cast<std::uint32_t>(sys_size + 10),
       {sys, "BaseBoard 'B-1'"}},
      {"table bytes shorter than the limit", 3, 0, concat({kSystem, ByteVector(kBoard.begin(), kBoard.begin() + 6)}), 4000,
       {sys, "error: Structure at offset " + std::to_string(sys_size) + " with length 8 extends beyond SMBIOS"}},
      {"unterminated string set", 3, 0, concat({kSystem, {2, 8, 0, 0, 0, 0, 0, 1, 'A', 0, 'B'}}), {},
       {sys, "error: Structure at offset " + std::to_string(sys_size) + " with unterminated strings"}},
      {"one byte after the formatted area", 3, 0, {2, 4, 0, 0, 0}, 100, {"error: Structure at offset 0 with unterminated strings"}},
      {"version 2 walks on after End-of-Table", 2, 8, concat({kEnd, kBoard}), {}, {"Other 127", "BaseBoard 'B-1'"}},
      {"version 3 ends at End-of-Table", 3, 0, concat({kEnd, kBoard}), {}, {"Other 127"}},
      // Zero padding after End-of-Table reads as a structure of length 0:
      // it cannot be framed, so the walk ends with an error there.
      {"length byte below 4", 2, 8, concat({kBoard, kEnd, ByteVector(8, 0)}), {},
       {"BaseBoard 'B-1'", "Other 127",
        "error: Structure at offset " + std::to_string(kBoard.size() + kEnd.size()) + " with length 0 extends beyond SMBIOS"}},
      {"length byte 3", 3, 0, {200, 3, 0, 0, 0, 0, 0, 0}, {}, {"error: Structure at offset 0 with length 3 extends beyond SMBIOS"}},
      {"OEM and undefined types are never errors", 3, 0,
       concat({test::structure_bytes(other(200, 10, {{4, 9}, {5, 77}})), test::structure_bytes(other(66, 6, {{4, 3}}))}), {},
       {"Other 200", "Other 66"}},
  });
}

// Which structures fail, and with which error, is string_references_test's;
// here, that the walk goes on after them.
TEST(StructureWalk, DecodingErrorsMoveOnToTheNextStructure) {
  // Two strings with serial index 3, one past the last.
  const ByteVector bad_system = test::structure_bytes(test::system_structure(1, {"a", "b"}, 3));
  // 0x0100 must print as 256. A handle below 10 would look the same in decimal and hexadecimal.
  TestStructure big_handle = test::system_structure(0x0100, {"a", "b", "c"}, 4);
  // The 2.6 layout, with no room for the SKU Number of 2.7.
  const ByteVector enclosure21 = test::structure_bytes(test::enclosure_structure(3, {"E"}, 1, 21));
  // The 17 in the enclosure's error counts from the end of the header, not from the table's start:
  // with no contained elements the SKU Number's index belongs at offset 21, and 21 - 4 = 17. The
  // length 1 is that one missing byte. As the structure itself was framed properly, the walk can
  // still find the board after it.
  run_cases({
      {"bad serial index", 2, 4, concat({bad_system, kBoard}), {},
       {"error: Structure System with handle 1 has invalid string index 3", "BaseBoard 'B-1'"}},
      {"enclosure too short for its SKU Number", 2, 7, concat({enclosure21, kBoard}), {},
       {"error: Structure at offset 17 with length 1 extends beyond SMBIOS", "BaseBoard 'B-1'"}},
      {"handle in decimal", 2, 4, test::structure_bytes(big_handle), {},
       {"error: Structure System with handle 256 has invalid string index 4"}},
  });
}

// The strings are the non-empty pieces between zero bytes, however many.
TEST(StructureWalk, StringsAreCountedWithoutEmptyPieces) {
  const auto stray = [](std::uint8_t type, std::uint8_t length, std::uint8_t index) {
    TestStructure s = other(type, length, {{0x04, index}});
    // The length 4 has to be given, because the text starts with a zero and would otherwise be
    // taken as empty. The set is an empty piece, then A, then the closing pair.
    s.raw_strings = std::string("\0A\0\0", 4);
    return test::structure_bytes(s);
  };
  // S1 to S20, each named after its own index, so an answer that is off by one shows in the text.
  // Index 20 is the last valid one and 21 the first that fails.
  std::vector<std::string> many;
  for (unsigned i = 1; i <= 20; ++i) many.push_back(std::string(1, 'S').append(std::to_string(i)));
  const auto system = [&](std::uint8_t serial) { return test::structure_bytes(test::system_structure(1, many, serial)); };
  const std::string zero_uuid = " uuid 00000000000000000000000000000000";
  run_cases({
      {"stray zero before a processor's only string", 2, 4, stray(4, 0x1A, 1), {}, {"Other 4"}},
      {"no second processor string after a stray zero", 2, 4, stray(4, 0x1A, 2), {},
       {"error: Structure Processor with handle 66 has invalid string index 2"}},
      {"no second cache string after a stray zero", 2, 1, stray(7, 0x0F, 2), {},
       {"error: Structure Cache with handle 66 has invalid string index 2"}},
      {"string 17 of 20", 3, 0, system(17), {}, {"System 'S17'" + zero_uuid}},
      {"string 20 of 20", 3, 0, system(20), {}, {"System 'S20'" + zero_uuid}},
      {"no string 21 of 20", 3, 0, system(21), {}, {"error: Structure System with handle 1 has invalid string index 21"}},
  });
}

// End-of-Table ends a table from 3.0 on for every walk, whether or not its
// type set holds type 127: the serial's and the UUID's walks do not read
// it, and must not go on to what follows it.
TEST(StructureWalk, EveryWalkStopsAtEndOfTableFromVersion3) {
  // The only System lies after End-of-Table. A walk for type 1 must therefore yield nothing in
  // 3.0, where one that merely skipped the unwanted type 127 would go on and yield it. In 2.8 the
  // same walk does reach it.
  const ByteVector table = concat({kBoard, kEnd, kSystem, kBoard});
  const std::string sys = "System 'S-1' uuid 7856341234127856123456789ABCDEF0";
  struct Case {
    const char* name;
    std::uint8_t major, minor;
    StructureTypes types;
    WalkChecks checks;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"every type in 3.0", 3, 0, StructureTypes::all(), WalkChecks::EveryType, {"BaseBoard 'B-1'", "Other 127"}},
      {"the serial's types in 3.0", 3, 0, StructureTypes::of({1, 2, 3}), WalkChecks::EveryType, {"BaseBoard 'B-1'"}},
      {"the serial's types in 3.4", 3, 4, StructureTypes::of({1, 2, 3}), WalkChecks::EveryType, {"BaseBoard 'B-1'"}},
      {"the UUID's type in 3.0", 3, 0, StructureTypes::of({1}), WalkChecks::YieldedTypes, {}},
      {"the serial's types in 2.8 walk on", 2, 8, StructureTypes::of({1, 2, 3}), WalkChecks::EveryType,
       {"BaseBoard 'B-1'", sys, "BaseBoard 'B-1'"}},
      {"the UUID's type in 2.8 walks on", 2, 8, StructureTypes::of({1}), WalkChecks::YieldedTypes, {sys}},
  };
  for (const Case& c : cases) {
    const EntryPointInfo ep = test::entry_point_info(c.major, c.minor, static_cast<std::uint32_t>(table.size()));
    EXPECT_EQ(walk_all(table, ep, c.types, c.checks), c.expected) << c.name;
  }
}

// A walk of a few types, as the serial's, yields the full walk's structures
// of those types and all of its errors, those of the checked types it does
// not read included, in the same order; one that checks the yielded types
// alone, as the UUID's, yields their errors and the framing error that ends
// the walk.
TEST(StructureWalk, AWalkOfAFewTypesKeepsEveryErrorOrThoseOfItsTypes) {
  // One string and a reference to string 2 at the given offset, so the structure can be framed but
  // not decoded.
  const auto bad = [](std::uint8_t type, std::uint8_t length, std::size_t offset) {
    return test::structure_bytes(other(type, length, {{offset, 2}}, {"only"}));
  };
  // Bad and good structures alternate, so the expected lists show both that the walk resumes after
  // an error and that errors keep their places. The bad System has handle 66, which tells it from
  // kSystem with handle 1.
  const ByteVector table = concat({bad(4, 0x1A, 0x04), kSystem, test::structure_bytes(other(200, 6, {})), kBoard,
                                   bad(17, 0x1B, 0x10), bad(1, 27, 0x07), kEnd});
  const std::string sys = "System 'S-1' uuid 7856341234127856123456789ABCDEF0";
  const std::string processor = "error: Structure Processor with handle 66 has invalid string index 2";
  const std::string memory = "error: Structure MemoryDevice with handle 66 has invalid string index 2";
  const std::string system = "error: Structure System with handle 66 has invalid string index 2";
  const EntryPointInfo ep = test::entry_point_info(3, 3, static_cast<std::uint32_t>(table.size()));
  EXPECT_EQ(walk_all(table, ep),
            (std::vector<std::string>{processor, sys, "Other 200", "BaseBoard 'B-1'", memory, system, "Other 127"}));
  // Leaving out types 4 and 17 hides no errors in them, while the healthy structures of types 200
  // and 127 disappear.
  EXPECT_EQ(walk_all(table, ep, StructureTypes::of({1, 2, 3})),
            (std::vector<std::string>{processor, sys, "BaseBoard 'B-1'", memory, system}));
  EXPECT_EQ(walk_all(table, ep, StructureTypes::of({1})), (std::vector<std::string>{processor, sys, memory, system}));
  // Only type 1 is checked here, so the processor's and the memory device's errors go, but the bad
  // System's stays.
  EXPECT_EQ(walk_all(table, ep, StructureTypes::of({1}), WalkChecks::YieldedTypes),
            (std::vector<std::string>{sys, system}));
  // The mode follows the type set rather than the System type: now the memory device's error is
  // kept and the System's is dropped.
  EXPECT_EQ(walk_all(table, ep, StructureTypes::of({2, 17}), WalkChecks::YieldedTypes),
            (std::vector<std::string>{"BaseBoard 'B-1'", memory}));

  // A header whose length runs past the table: the walk ends there.
  const ByteVector cut = concat({bad(4, 0x1A, 0x04), kSystem, {3, 0x30, 0x00, 0x01}});
  const EntryPointInfo cut_ep = test::entry_point_info(3, 3, static_cast<std::uint32_t>(cut.size()));
  // The processor takes 26 + 6 = 32 bytes and kSystem 46, which puts the cut header at 78. Its
  // length byte 0x30 is 48, and just the 4 header bytes are there.
  const std::string overrun = "error: Structure at offset 78 with length 48 extends beyond SMBIOS";
  EXPECT_EQ(walk_all(cut, cut_ep), (std::vector<std::string>{processor, sys, overrun}));
  // The overrun belongs to a type 3 header, which this walk neither yields nor checks. It is
  // reported all the same, because without a valid length there is no way to find the next
  // structure.
  EXPECT_EQ(walk_all(cut, cut_ep, StructureTypes::of({1}), WalkChecks::YieldedTypes),
            (std::vector<std::string>{sys, overrun}));
}

}  // namespace
}  // namespace zim
