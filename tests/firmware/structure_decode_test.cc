/*
 * Turns hand-built SMBIOS structures into views and checks what the decoders read from them at
 * different versions and lengths. view_of serialises a structure and cuts its bytes into formatted
 * area and strings, and the decoders return texts and spans that point into those bytes. text_of
 * and uuid_of then make strings of the results, in which an absent field differs from an empty
 * one. The bytes therefore have to stay alive until the last comparison. The string test at the
 * end skips the framing and hands string sets to structure_string directly.
 */
#include "firmware/structure_decode.h"

#include <gtest/gtest.h>

#include <string>

#include "support/table_builder.h"

namespace zim {
namespace {

using test::TestStructure;

std::string text_of(Text text) { return std::string(reinterpret_cast<const char*>(text.data()), text.size()); }
// The quotes keep absence apart from content: no value gives none, an empty text gives '' and a
// stored text that reads none gives 'none'. Serial numbers are plain Text and go through the
// overload above, so their expected values carry no quotes.
std::string text_of(const std::optional<Text>& text) {
  if (!text) return "none";
  std::string quoted(1, '\'');
  quoted.append(reinterpret_cast<const char*>(text->data()), text->size());
  quoted += '\'';
  return quoted;
}

// A structure's bytes, kept alive beside the view of them that a walk
// would hand out.
struct Viewed {
  // The view points into this vector's buffer. Moving a Viewed carries the buffer along, but a
  // copy's view would still point at the bytes of the original.
  test::ByteVector bytes;
  StructureView view;
};
// Byte 1 is the structure's length and must be at least 4, or length - 4 wraps around. The
// formatted area leaves out the four header bytes, so the field at offset 0x08 is formatted[4],
// and the strings run from the length to the end of the bytes.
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

// Prints the bytes in stored order, each in decimal with a dot after it. Without the dots, 1 then
// 12 and 11 then 2 would both read 112.
std::string uuid_of(const std::optional<std::span<const std::uint8_t, 16>>& uuid) {
  if (!uuid) return "none";
  std::string text;
  for (const std::uint8_t byte : *uuid) text += std::to_string(byte) + ".";
  return text;
}

// The UUID from 2.1 on and the SKU Number and Family from 2.4 on, by the
// version, where the structure holds them; serial_number and
// system_uuid_field, which the derivations read alone, agree.
TEST(DecodeSystem, FieldsByVersionAndLength) {
  TestStructure full = test::system_structure(1, {"M", "P", "V", "S", "SKU", "FAM"}, 4, kUuid);
  // Offsets 0x19 and 0x1A hold string indexes, not text: 5 picks SKU and 6 picks FAM from the list
  // above, as the 4 there picks S for the serial.
  full.byte(0x19, 5).byte(0x1A, 6);
  // 8 bytes: the serial and nothing after it, never read from what follows.
  TestStructure short_system = test::structure_of(1, 8, 7).text(0x07, "S");
  const std::string uuid = uuid_of(std::span<const std::uint8_t, 16>(kUuid));
  // A UUID field full of zeros is still a field: it prints as sixteen zeros, not as none.
  const std::string zero_uuid = uuid_of(std::span<const std::uint8_t, 16>(test::UuidBytes{}));
  struct Case {
    const char* name;
    TestStructure structure;
    std::uint8_t major, minor;
    const char* serial;
    std::string uuid, sku, family;
  };
  // The first five rows decode the same bytes, so the version alone decides what appears. The
  // sixth has a recent version but ends after offset 0x07, so the length decides. In the last, the
  // index bytes are 0, which gives present but empty texts.
  const Case cases[] = {
      {"2.0 has no UUID however long", full, 2, 0, "S", "none", "none", "none"},
      {"2.1 has the UUID", full, 2, 1, "S", uuid, "none", "none"},
      {"2.3 has no SKU Number", full, 2, 3, "S", uuid, "none", "none"},
      {"2.4 has SKU Number and Family", full, 2, 4, "S", uuid, "'SKU'", "'FAM'"},
      {"3.0 as 2.4", full, 3, 0, "S", uuid, "'SKU'", "'FAM'"},
      {"short in 3.2", short_system, 3, 2, "S", "none", "none", "none"},
      {"serial index 0 is the empty text", test::system_structure(1, {"M"}, 0), 3, 0, "", zero_uuid, "''", "''"},
  };
  for (const Case& c : cases) {
    const Viewed v = view_of(c.structure, c.major, c.minor);
    const SystemInfo info = decode_system(v.view);
    EXPECT_EQ(text_of(info.serial_number), c.serial) << c.name;
    EXPECT_EQ(uuid_of(info.uuid), c.uuid) << c.name;
    EXPECT_EQ(text_of(info.sku_number), c.sku) << c.name;
    EXPECT_EQ(text_of(info.family), c.family) << c.name;
    EXPECT_EQ(text_of(serial_number(v.view)), c.serial) << c.name;
    EXPECT_EQ(uuid_of(system_uuid_field(v.view)), c.uuid) << c.name;
    if (info.uuid) {
      // The UUID lies at offset 8 of the structure, which is 4 in the formatted area. Comparing
      // addresses rather than bytes would catch a decoder that returned a span over a copy.
      EXPECT_EQ(info.uuid->data(), v.view.formatted.data() + 4) << c.name << ": the UUID is a view";
    }
  }
}

TEST(DecodeBaseboard, FieldsByLength) {
  TestStructure board = test::baseboard_structure(5, {"B"}, 1, 14);
  // The values are picked to expose misreadings: 0xFF has bits set above the five flags, and
  // 0x0302 would come out as 0x0203 with its bytes swapped.
  board.text(0x08, "TAG").byte(0x09, 0xFF).text(0x0A, "SLOT").word(0x0B, 0x0302).byte(0x0D, 0x0A);
  const Viewed long_board = view_of(board, 3, 0);
  const BaseboardInfo full = decode_baseboard(long_board.view);
  EXPECT_EQ(text_of(full.serial_number), "B");
  EXPECT_EQ(text_of(full.asset_tag), "'TAG'");
  EXPECT_EQ(full.feature_flags, 0x1F) << "bits 0 to 4 only";
  EXPECT_EQ(text_of(full.location_in_chassis), "'SLOT'");
  EXPECT_EQ(full.chassis_handle, 0x0302);
  EXPECT_EQ(full.board_type, 0x0A);

  // fields starts after the four-byte header, so keeping 4 of its bytes makes a structure of 8.
  // The serial's index at 0x07 is the last byte kept and the asset tag's at 0x08 the first one
  // lost.
  board.fields.resize(8 - 4);
  const Viewed short_board = view_of(board, 3, 0);
  const BaseboardInfo eight = decode_baseboard(short_board.view);
  EXPECT_EQ(text_of(eight.serial_number), "B");
  EXPECT_EQ(text_of(eight.asset_tag), "none");
  EXPECT_FALSE(eight.feature_flags || eight.location_in_chassis || eight.chassis_handle || eight.board_type);
}

// The SKU Number from 2.7 on, after the contained elements, whose view is
// empty where they run past the structure.
TEST(DecodeEnclosure, SkuNumberAndContainedElements) {
  TestStructure plain = test::enclosure_structure(3, {"E", "SKU-9"}, 1, 22);
  plain.byte(0x05, 0x97).byte(0x15, 2);
  TestStructure elements = test::enclosure_structure(3, {"E", "SKU"}, 1, 28);
  // Two elements of three bytes fill 0x15 to 0x1A, which moves the SKU Number's index to 0x15 + 2
  // * 3 = 0x1B, the last of the 28 bytes. 0xAA marks where the elements begin.
  elements.byte(0x13, 2).byte(0x14, 3).byte(0x15, 0xAA).byte(0x1B, 2);
  TestStructure past_the_end = test::enclosure_structure(3, {"E"}, 1, 255);
  // Sixteen elements of 16 bytes need 256, but only 234 of the 255 bytes remain after offset 0x14.
  past_the_end.byte(0x13, 16).byte(0x14, 16);
  struct Case {
    const char* name;
    TestStructure structure;
    std::uint8_t major, minor;
    std::string sku;
    std::size_t elements;  // bytes
  };
  const Case cases[] = {
      {"2.6 has no SKU Number", plain, 2, 6, "none", 0},
      {"2.7 has its SKU Number", plain, 2, 7, "'SKU-9'", 0},
      {"the SKU Number after two elements of three bytes", elements, 3, 0, "'SKU'", 6},
      {"elements past the structure in 2.6", past_the_end, 2, 6, "none", 0},
  };
  for (const Case& c : cases) {
    const Viewed v = view_of(c.structure, c.major, c.minor);
    const EnclosureInfo info = decode_enclosure(v.view);
    EXPECT_EQ(text_of(info.serial_number), "E") << c.name;
    EXPECT_EQ(text_of(info.sku_number), c.sku) << c.name;
    // Elements that overrun give a present, empty view, not an absent one. The check has to be
    // fatal because the next lines dereference the value.
    ASSERT_TRUE(info.contained_elements) << c.name;
    EXPECT_EQ(info.contained_elements->size(), c.elements) << c.name;
    if (c.elements != 0) {
      EXPECT_EQ(info.contained_elements->front(), 0xAA) << c.name;
    }
  }
  const Viewed typed_view = view_of(plain, 2, 7);
  const EnclosureInfo typed = decode_enclosure(typed_view.view);
  // 0x97 is 0x80 + 0x17: the top bit is the lock and the low seven bits are the type.
  EXPECT_EQ(typed.enclosure_type, 0x17);
  EXPECT_EQ(typed.chassis_lock, true);
}

TEST(StructureString, CountsNonEmptyPiecesAndKeepsBytesAsStored) {
  // The leading zero makes an empty piece that takes no number, so A is string 1 and there is no
  // string 2. Index 0 means no string and gives an empty text instead of an error.
  const test::ByteVector set{0, 'A', 0, 0};
  const StructureView stray{.type = 1, .handle = 7, .version = {3, 0}, .formatted = {}, .strings = set};
  EXPECT_EQ(text_of(structure_string(stray, 0).value()), "");
  EXPECT_EQ(text_of(structure_string(stray, 1).value()), "A");
  EXPECT_EQ(structure_string(stray, 2).error().text(), "Structure System with handle 7 has invalid string index 2");

  // Trailing spaces and bytes outside printable ASCII must come back untouched, without trimming
  // or conversion.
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
