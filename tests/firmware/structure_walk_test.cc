#include "firmware/structure_walk.h"

#include <gtest/gtest.h>

#include "firmware/structure_decode.h"
#include "identity/hex_text.h"
#include "support/table_builder.h"

namespace zim {
namespace {

using test::ByteVector;
using test::TestStructure;

std::string text_of(Text text) { return std::string(reinterpret_cast<const char*>(text.data()), text.size()); }

// One line per step, so that whole walks compare as lists.
std::string describe(const WalkStep& step) {
  if (step.kind == WalkStep::Kind::Error) return "error: " + step.error.text();
  const SmbiosStructure item = decode_structure(step.structure);
  if (const auto* s = std::get_if<SystemInfo>(&item)) {
    return "System '" + text_of(s->serial_number) + "' uuid " +
           (s->uuid ? hex_text(*s->uuid, HexCase::Upper) : std::string("none"));
  }
  if (const auto* b = std::get_if<BaseboardInfo>(&item)) return "BaseBoard '" + text_of(b->serial_number) + "'";
  if (const auto* e = std::get_if<EnclosureInfo>(&item)) {
    return "Enclosure '" + text_of(e->serial_number) + "' sku " +
           (e->sku_number ? "'" + text_of(*e->sku_number) + "'" : std::string("none"));
  }
  return "Other " + std::to_string(std::get<OtherStructure>(item).type);
}

std::vector<std::string> walk_all(const ByteVector& table, const EntryPointInfo& ep,
                                  StructureTypes types = StructureTypes::all(),
                                  WalkChecks checks = WalkChecks::EveryType) {
  std::vector<std::string> items;
  const WalkActions actions = walk_actions(types, checks);
  StructureWalk walk = start_walk(table, ep, actions);
  // Every step either moves on or ends the walk, so a table of N bytes
  // yields at most N / 4 + 1 items.
  for (std::size_t steps = 0; steps <= table.size() / 4 + 1; ++steps) {
    const WalkStep step = next_structure(walk);
    if (step.kind == WalkStep::Kind::End) {
      EXPECT_EQ(next_structure(walk).kind, WalkStep::Kind::End) << "a finished walk stays finished";
      return items;
    }
    items.push_back(describe(step));
  }
  ADD_FAILURE() << "the walk did not end";
  return items;
}

ByteVector concat(std::initializer_list<ByteVector> parts) {
  ByteVector out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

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
  std::optional<std::uint32_t> limit;  // the table's size unless given
  std::vector<std::string> expected;
};

void run_cases(const std::vector<WalkCase>& cases) {
  for (const auto& c : cases) {
    const auto limit = c.limit.value_or(static_cast<std::uint32_t>(c.table.size()));
    EXPECT_EQ(walk_all(c.table, test::entry_point_info(c.major, c.minor, limit)), c.expected) << c.name;
  }
}

const ByteVector kSystem = test::structure_bytes(test::system_structure(1, {"Maker", "Box", "1.0", "S-1"}, 4, kUuid));
const ByteVector kBoard = test::structure_bytes(test::baseboard_structure(2, {"B-1"}, 1));
const ByteVector kEnd = test::structure_bytes(test::end_of_table());

TEST(StructureWalk, FramingAndTheEndOfTheWalk) {
  const std::string sys = "System 'S-1' uuid 7856341234127856123456789ABCDEF0";
  const std::size_t sys_size = kSystem.size();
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

TEST(StructureWalk, DecodingErrorsMoveOnToTheNextStructure) {
  const ByteVector bad_system = test::structure_bytes(test::system_structure(1, {"a", "b"}, 3));
  TestStructure big_handle = test::system_structure(0x0100, {"a", "b", "c"}, 4);
  run_cases({
      {"bad serial index", 2, 4, concat({bad_system, kBoard}), {},
       {"error: Structure System with handle 1 has invalid string index 3", "BaseBoard 'B-1'"}},
      {"handle in decimal", 2, 4, test::structure_bytes(big_handle), {},
       {"error: Structure System with handle 256 has invalid string index 4"}},
  });
}

TEST(StructureWalk, VersionGatedSystemFields) {
  const ByteVector zero_uuid = test::structure_bytes(test::system_structure(1, {"S"}, 1));
  TestStructure bad_sku = test::system_structure(1, {"a", "b", "c", "S"}, 4, kUuid);
  bad_sku.fields[0x19 - 4] = 9;
  TestStructure short_system = other(1, 8, {{7, 1}}, {"S"});
  run_cases({
      {"2.0 has no UUID however long", 2, 0, zero_uuid, {}, {"System 'S' uuid none"}},
      {"2.1 has the UUID, all zero included", 2, 1, zero_uuid, {}, {"System 'S' uuid 00000000000000000000000000000000"}},
      {"2.3 does not look up SKU", 2, 3, test::structure_bytes(bad_sku), {}, {"System 'S' uuid 7856341234127856123456789ABCDEF0"}},
      {"2.4 looks up SKU", 2, 4, test::structure_bytes(bad_sku), {}, {"error: Structure System with handle 1 has invalid string index 9"}},
      // Fields beyond a short structure are absent, never read from what follows.
      {"short structure in a 3.x table", 3, 2, concat({test::structure_bytes(short_system), kBoard}), {},
       {"System 'S' uuid none", "BaseBoard 'B-1'"}},
      {"serial index 0 is present and empty", 3, 0, test::structure_bytes(test::system_structure(1, {"a"}, 0)), {},
       {"System '' uuid 00000000000000000000000000000000"}},
  });
}

TEST(StructureWalk, BaseboardAndEnclosureFields) {
  TestStructure board9 = test::baseboard_structure(5, {"B"}, 1, 9);
  board9.fields[0x08 - 4] = 2;  // Asset Tag names a missing string
  TestStructure board8 = test::baseboard_structure(5, {"B"}, 1, 8);
  TestStructure enclosure21 = test::enclosure_structure(3, {"E"}, 1, 21);
  // Two contained elements of 3 bytes put the SKU Number at 1Bh, the last
  // byte of a 28-byte structure, one past the end of a 27-byte one.
  TestStructure elements27 = test::enclosure_structure(3, {"E"}, 1, 27);
  elements27.fields[0x13 - 4] = 2;
  elements27.fields[0x14 - 4] = 3;
  // 16 elements of 16 bytes: the SKU Number at 115h, beyond any structure.
  TestStructure elements_past_255 = test::enclosure_structure(3, {"E"}, 1, 255);
  elements_past_255.fields[0x13 - 4] = 16;
  elements_past_255.fields[0x14 - 4] = 16;
  TestStructure enclosure22 = test::enclosure_structure(3, {"E", "SKU-9"}, 1, 22);
  enclosure22.fields[0x15 - 4] = 2;
  TestStructure enclosure_bad_sku = enclosure22;
  enclosure_bad_sku.fields[0x15 - 4] = 5;
  // Two contained elements of 3 bytes move the SKU Number to 1Bh.
  TestStructure enclosure_elements = test::enclosure_structure(3, {"E", "SKU"}, 1, 28);
  enclosure_elements.fields[0x13 - 4] = 2;
  enclosure_elements.fields[0x14 - 4] = 3;
  enclosure_elements.fields[0x1B - 4] = 2;
  run_cases({
      {"baseboard of length 8 has no asset tag", 2, 4, test::structure_bytes(board8), {}, {"BaseBoard 'B'"}},
      {"baseboard of length 9 looks up asset tag first", 2, 4, test::structure_bytes(board9), {},
       {"error: Structure BaseBoard with handle 5 has invalid string index 2"}},
      {"enclosure 2.6 has no SKU", 2, 6, test::structure_bytes(enclosure21), {}, {"Enclosure 'E' sku none"}},
      // From 2.7 on a SKU Number beyond the structure's length fails the
      // structure (offset n * m + 17, length 1); the walk goes on after it.
      {"enclosure 2.7 too short for its SKU", 2, 7, concat({test::structure_bytes(enclosure21), kBoard}), {},
       {"error: Structure at offset 17 with length 1 extends beyond SMBIOS", "BaseBoard 'B-1'"}},
      {"enclosure 3.x SKU one past its elements", 3, 0, test::structure_bytes(elements27), {},
       {"error: Structure at offset 23 with length 1 extends beyond SMBIOS"}},
      {"enclosure SKU offset above 255", 3, 4, test::structure_bytes(elements_past_255), {},
       {"error: Structure at offset 273 with length 1 extends beyond SMBIOS"}},
      {"enclosure 2.6 with elements past its end", 2, 6, test::structure_bytes(elements_past_255), {},
       {"Enclosure 'E' sku none"}},
      {"enclosure 2.7 with its SKU", 2, 7, test::structure_bytes(enclosure22), {}, {"Enclosure 'E' sku 'SKU-9'"}},
      {"enclosure 2.7 bad SKU index first", 2, 7, test::structure_bytes(enclosure_bad_sku), {},
       {"error: Structure Enclosure with handle 3 has invalid string index 5"}},
      {"enclosure SKU after contained elements", 3, 0, test::structure_bytes(enclosure_elements), {}, {"Enclosure 'E' sku 'SKU'"}},
  });
}

TEST(StructureWalk, StringLookupsOfOtherTypes) {
  const auto bad = [](std::uint8_t type, std::uint8_t length, std::size_t offset) {
    return test::structure_bytes(other(type, length, {{offset, 2}}, {"only"}));
  };
  const auto error = [](const char* kind) {
    return std::vector<std::string>{std::string("error: Structure ") + kind + " with handle 66 has invalid string index 2"};
  };
  run_cases({
      {"BIOS release date", 2, 0, bad(0, 0x12, 0x08), {}, error("Bios")},
      {"processor version", 2, 0, bad(4, 0x1A, 0x10), {}, error("Processor")},
      {"processor part number before 2.3", 2, 2, bad(4, 0x23, 0x22), {}, {"Other 4"}},
      {"processor part number from 2.3", 2, 3, bad(4, 0x23, 0x22), {}, error("Processor")},
      {"processor too short for its fields", 2, 3, test::structure_bytes(other(4, 5, {{4, 1}}, {"only"})), {}, {"Other 4"}},
      // The Cache structure's socket is looked up from 2.1 on, not in 2.0.
      {"cache socket in 2.0", 2, 0, bad(7, 0x0F, 0x04), {}, {"Other 7"}},
      {"cache socket in 2.1", 2, 1, bad(7, 0x0F, 0x04), {}, error("Cache")},
      {"memory device locator in 2.1", 2, 1, bad(17, 0x15, 0x10), {}, {"Other 17"}},
      {"memory device locator in 2.2", 2, 2, bad(17, 0x15, 0x10), {}, error("MemoryDevice")},
      {"memory device part number in 2.3", 2, 3, bad(17, 0x1B, 0x1A), {}, {"Other 17"}},
      {"memory device part number in 2.4", 2, 4, bad(17, 0x1B, 0x1A), {}, error("MemoryDevice")},
      {"memory device firmware version in 3.2", 3, 2, bad(17, 0x2C, 0x2B), {}, {"Other 17"}},
      {"memory device firmware version in 3.3", 3, 3, bad(17, 0x2C, 0x2B), {}, error("MemoryDevice")},
      {"slots are never looked into", 2, 4, bad(9, 0x11, 0x04), {}, {"Other 9"}},
  });
}

// With two or more indexes that name no string, the one looked up first is
// the one reported: the order of the lookups is output.
TEST(StructureWalk, TheFirstFailingLookupIsReported) {
  const auto error = [](const char* kind, unsigned index) {
    return std::vector<std::string>{std::string("error: Structure ") + kind + " with handle 66 has invalid string index " +
                                    std::to_string(index)};
  };
  const auto bytes = [](std::uint8_t type, std::uint8_t length, std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
    return test::structure_bytes(other(type, length, set, {"only"}));
  };
  run_cases({
      {"system manufacturer before serial", 2, 4, bytes(1, 27, {{0x04, 5}, {0x07, 6}}), {}, error("System", 5)},
      {"system serial before SKU", 2, 4, bytes(1, 27, {{0x07, 6}, {0x19, 7}}), {}, error("System", 6)},
      {"baseboard asset tag before serial", 2, 4, bytes(2, 11, {{0x08, 5}, {0x07, 6}}), {}, error("BaseBoard", 5)},
      {"baseboard asset tag before location", 2, 4, bytes(2, 11, {{0x08, 5}, {0x0A, 6}}), {}, error("BaseBoard", 5)},
      {"baseboard location before manufacturer", 2, 4, bytes(2, 11, {{0x0A, 6}, {0x04, 7}}), {}, error("BaseBoard", 6)},
      {"baseboard version before serial", 2, 4, bytes(2, 8, {{0x06, 7}, {0x07, 6}}), {}, error("BaseBoard", 7)},
      {"enclosure SKU before manufacturer", 2, 7, bytes(3, 22, {{0x15, 5}, {0x04, 6}}), {}, error("Enclosure", 5)},
      {"enclosure manufacturer before asset tag", 2, 7, bytes(3, 22, {{0x04, 6}, {0x08, 5}}), {}, error("Enclosure", 6)},
      {"enclosure serial before asset tag", 2, 6, bytes(3, 21, {{0x08, 5}, {0x07, 6}}), {}, error("Enclosure", 6)},
      // The SKU Number beyond the structure comes before any bad index.
      {"enclosure SKU overrun before a bad serial", 2, 7, bytes(3, 21, {{0x07, 6}}), {},
       {"error: Structure at offset 17 with length 1 extends beyond SMBIOS"}},
      {"processor socket before version", 2, 3, bytes(4, 0x23, {{0x10, 5}, {0x04, 6}}), {}, error("Processor", 6)},
      {"memory device bank before part number", 2, 4, bytes(17, 0x1B, {{0x1A, 5}, {0x11, 6}}), {}, error("MemoryDevice", 6)},
  });
}

// The strings are the non-empty pieces between zero bytes, however many.
TEST(StructureWalk, StringsAreCountedWithoutEmptyPieces) {
  const auto stray = [](std::uint8_t type, std::uint8_t length, std::uint8_t index) {
    TestStructure s = other(type, length, {{0x04, index}});
    s.raw_strings = std::string("\0A\0\0", 4);
    return test::structure_bytes(s);
  };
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

// A walk of a few types, as the serial's, yields the full walk's structures
// of those types and all of its errors, those of the checked types it does
// not read included, in the same order; one that checks the yielded types
// alone, as the UUID's, yields their errors and the framing error that ends
// the walk.
TEST(StructureWalk, AWalkOfAFewTypesKeepsEveryErrorOrThoseOfItsTypes) {
  const auto bad = [](std::uint8_t type, std::uint8_t length, std::size_t offset) {
    return test::structure_bytes(other(type, length, {{offset, 2}}, {"only"}));
  };
  const ByteVector table = concat({bad(4, 0x1A, 0x04), kSystem, test::structure_bytes(other(200, 6, {})), kBoard,
                                   bad(17, 0x1B, 0x10), bad(1, 27, 0x07), kEnd});
  const std::string sys = "System 'S-1' uuid 7856341234127856123456789ABCDEF0";
  const std::string processor = "error: Structure Processor with handle 66 has invalid string index 2";
  const std::string memory = "error: Structure MemoryDevice with handle 66 has invalid string index 2";
  const std::string system = "error: Structure System with handle 66 has invalid string index 2";
  const EntryPointInfo ep = test::entry_point_info(3, 3, static_cast<std::uint32_t>(table.size()));
  EXPECT_EQ(walk_all(table, ep),
            (std::vector<std::string>{processor, sys, "Other 200", "BaseBoard 'B-1'", memory, system, "Other 127"}));
  EXPECT_EQ(walk_all(table, ep, StructureTypes::of({1, 2, 3})),
            (std::vector<std::string>{processor, sys, "BaseBoard 'B-1'", memory, system}));
  EXPECT_EQ(walk_all(table, ep, StructureTypes::of({1})), (std::vector<std::string>{processor, sys, memory, system}));
  EXPECT_EQ(walk_all(table, ep, StructureTypes::of({1}), WalkChecks::YieldedTypes),
            (std::vector<std::string>{sys, system}));
  EXPECT_EQ(walk_all(table, ep, StructureTypes::of({2, 17}), WalkChecks::YieldedTypes),
            (std::vector<std::string>{"BaseBoard 'B-1'", memory}));

  // A header whose length runs past the table: the walk ends there.
  const ByteVector cut = concat({bad(4, 0x1A, 0x04), kSystem, {3, 0x30, 0x00, 0x01}});
  const EntryPointInfo cut_ep = test::entry_point_info(3, 3, static_cast<std::uint32_t>(cut.size()));
  const std::string overrun = "error: Structure at offset 78 with length 48 extends beyond SMBIOS";
  EXPECT_EQ(walk_all(cut, cut_ep), (std::vector<std::string>{processor, sys, overrun}));
  EXPECT_EQ(walk_all(cut, cut_ep, StructureTypes::of({1}), WalkChecks::YieldedTypes),
            (std::vector<std::string>{sys, overrun}));
}

TEST(StructureString, CountsNonEmptyPiecesAndKeepsBytesAsStored) {
  const ByteVector set{0, 'A', 0, 0};
  const StructureView stray{.type = 1, .handle = 7, .major = 3, .minor = 0, .formatted = {}, .strings = set};
  EXPECT_EQ(text_of(structure_string(stray, 0).value()), "");
  EXPECT_EQ(text_of(structure_string(stray, 1).value()), "A");
  EXPECT_EQ(structure_string(stray, 2).error().text(), "Structure System with handle 7 has invalid string index 2");

  const ByteVector raw{'S', 'N', ' ', ' ', 0, 0xE9, 0xFF, 0x7F, 0, 0};
  const StructureView stored{.type = 2, .handle = 1, .major = 3, .minor = 0, .formatted = {}, .strings = raw};
  EXPECT_EQ(text_of(structure_string(stored, 1).value()), "SN  ");
  EXPECT_EQ(text_of(structure_string(stored, 2).value()), "\xE9\xFF\x7F");

  const ByteVector none{0, 0};
  const StructureView empty{.type = 3, .handle = 1, .major = 3, .minor = 0, .formatted = {}, .strings = none};
  EXPECT_EQ(structure_string(empty, 1).error().text(), "Structure Enclosure with handle 1 has invalid string index 1");
}

}  // namespace
}  // namespace zim
