#include "firmware/identity_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "support/table_builder.h"

namespace zim {
namespace {

using test::TestStructure;

std::string text_of(Text text) { return std::string(reinterpret_cast<const char*>(text.data()), text.size()); }
// A structure's bytes, kept alive beside the view of them that a walk
// would hand out.
struct Viewed {
  test::ByteVector bytes;
  StructureView view;
};
Viewed view_of(const TestStructure& structure, std::uint8_t major, std::uint8_t minor) {
  Viewed v{test::structure_bytes(structure), {}};
  const Bytes all{v.bytes};
  const std::size_t length = v.bytes[1];
  v.view = {.type = structure.type, .handle = structure.handle, .version = {major, minor},
            .formatted = all.subspan(4, length - 4), .strings = all.subspan(length)};
  return v;
}

const test::UuidBytes kUuid{0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56,
                            0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

std::string uuid_of(const std::optional<std::span<const std::uint8_t, 16>>& uuid) {
  if (!uuid) return "none";
  std::string text;
  for (const std::uint8_t byte : *uuid) text += std::to_string(byte) + ".";
  return text;
}

// The UUID from 2.1 on, where the structure holds it, as a view of the
// table bytes; the Serial Number whatever the version, empty where its
// index byte is 0 or lies beyond the formatted area.
TEST(IdentityFields, SystemSerialAndUuidByVersionAndLength) {
  const TestStructure full = test::system_structure(1, {"M", "P", "V", "S"}, 4, kUuid);
  // 8 bytes: the serial and nothing after it, never read from what follows.
  const TestStructure short_system = test::structure_of(1, 8, 7).text(0x07, "S");
  // 7 bytes: no room for the serial's index byte.
  const TestStructure no_serial_byte = test::structure_of(1, 7, 7);
  const std::string uuid = uuid_of(std::span<const std::uint8_t, 16>(kUuid));
  const std::string zero_uuid = uuid_of(std::span<const std::uint8_t, 16>(test::UuidBytes{}));
  struct Case {
    const char* name;
    TestStructure structure;
    std::uint8_t major, minor;
    const char* serial;
    std::string uuid;
  };
  const Case cases[] = {
      {"2.0 has no UUID however long", full, 2, 0, "S", "none"},
      {"2.1 has the UUID", full, 2, 1, "S", uuid},
      {"3.0 as 2.1", full, 3, 0, "S", uuid},
      {"short in 3.2", short_system, 3, 2, "S", "none"},
      {"too short for the serial's index byte", no_serial_byte, 3, 2, "", "none"},
      {"serial index 0 is the empty text", test::system_structure(1, {"M"}, 0), 3, 0, "", zero_uuid},
  };
  for (const Case& c : cases) {
    const Viewed v = view_of(c.structure, c.major, c.minor);
    EXPECT_EQ(text_of(serial_number(v.view)), c.serial) << c.name;
    const auto found = system_uuid_field(v.view);
    EXPECT_EQ(uuid_of(found), c.uuid) << c.name;
    if (found) {
      EXPECT_EQ(found->data(), v.view.formatted.data() + 4) << c.name << ": the UUID is a view";
    }
  }
}

// The Baseboard's and the Enclosure's Serial Number lie at 07h too, their
// other strings before and after it.
TEST(IdentityFields, BaseboardAndEnclosureSerials) {
  TestStructure board = test::baseboard_structure(5, {"TAG", "B"}, 2, 14);
  board.byte(0x08, 1);
  TestStructure enclosure = test::enclosure_structure(3, {"E", "SKU"}, 1, 22);
  enclosure.byte(0x15, 2);
  EXPECT_EQ(text_of(serial_number(view_of(board, 3, 0).view)), "B");
  EXPECT_EQ(text_of(serial_number(view_of(enclosure, 2, 7).view)), "E");
}

TEST(StructureString, CountsNonEmptyPiecesAndKeepsBytesAsStored) {
  const test::ByteVector set{0, 'A', 0, 0};
  const StructureView stray{.type = 1, .handle = 7, .version = {3, 0}, .formatted = {}, .strings = set};
  EXPECT_EQ(text_of(structure_string(stray, 0).value()), "");
  EXPECT_EQ(text_of(structure_string(stray, 1).value()), "A");
  EXPECT_EQ(structure_string(stray, 2).error().text(), "Structure System with handle 7 has invalid string index 2");

  const test::ByteVector raw{'S', 'N', ' ', ' ', 0, 0xE9, 0xFF, 0x7F, 0, 0};
  const StructureView stored{.type = 2, .handle = 1, .version = {3, 0}, .formatted = {}, .strings = raw};
  EXPECT_EQ(text_of(structure_string(stored, 1).value()), "SN  ");
  EXPECT_EQ(text_of(structure_string(stored, 2).value()), "\xE9\xFF\x7F");

  const test::ByteVector none{0, 0};
  const StructureView empty{.type = 3, .handle = 1, .version = {3, 0}, .formatted = {}, .strings = none};
  EXPECT_EQ(structure_string(empty, 1).error().text(), "Structure Enclosure with handle 1 has invalid string index 1");
}

}  // namespace
}  // namespace zim
