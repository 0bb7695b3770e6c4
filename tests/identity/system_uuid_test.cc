/*
 * Builds SMBIOS tables in memory, collects the system UUIDs from them and checks the text or error
 * that results. Most tests go through derive, which folds a UUID and an error into one string; the
 * order test calls collect_system_uuids itself, since only the list shows order and duplicates.
 * The last test also turns verbose logging on and captures standard error.
 */
#include "identity/system_uuid.h"

#include <gtest/gtest.h>

#include "support/stream_capture.h"
#include "support/table_builder.h"
#include "log/logger.h"

namespace zim {
namespace {

using test::TestStructure;

// The first eight bytes are 12345678h, 1234h and 5678h in little-endian order, so a formatter that
// swapped them would print 1234567812345678 in front instead of 7856341234127856.
const test::UuidBytes kUuid{0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56,
                            0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
test::UuidBytes filled(std::uint8_t value) {
  test::UuidBytes uuid;
  uuid.fill(value);
  return uuid;
}

std::string derive(const std::vector<TestStructure>& structures, std::uint8_t major = 3, std::uint8_t minor = 0) {
  const auto table = test::table_bytes(structures);
  auto uuid = single_system_uuid(
      collect_system_uuids(test::entry_point_info(major, minor, static_cast<std::uint32_t>(table.size())), table));
  return uuid ? format_system_uuid(*uuid) : uuid.error().text;
}

TEST(SystemUuid, TextIsTheStoredBytesInUppercase) {
  EXPECT_EQ(derive({test::system_structure(1, {"S"}, 1, kUuid)}), "7856341234127856123456789ABCDEF0");
  EXPECT_EQ(derive({test::system_structure(1, {"S"}, 1, filled(0))}), "00000000000000000000000000000000");
  EXPECT_EQ(derive({test::system_structure(1, {"S"}, 1, filled(0xFF))}, 2, 1), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
}

TEST(SystemUuid, NoneOrSeveralIsAnError) {
  const TestStructure system = test::system_structure(1, {"S"}, 1, kUuid);
  const TestStructure board = test::baseboard_structure(2, {"B"}, 1);
  EXPECT_EQ(derive({board}), "DMI contains no system-uuid");
  EXPECT_EQ(derive({system}, 2, 0), "DMI contains no system-uuid");
  // The same structure twice still counts as two: equal UUIDs are not merged.
  EXPECT_EQ(derive({system, board, system}), "DMI contains multiple system-uuid's");
}

// The list holds every UUID in table order, the equal ones too, the first
// in the list itself and the others on the heap.
TEST(SystemUuid, EveryUuidIsCollectedInTableOrder) {
  const std::vector<TestStructure> structures{
      test::system_structure(1, {"S"}, 1, filled(0xA1)), test::baseboard_structure(2, {"B"}, 1),
      test::system_structure(3, {"S"}, 1, filled(0xB2)), test::system_structure(4, {"S"}, 1, filled(0xA1)),
      test::system_structure(5, {"S"}, 1, filled(0xC3))};
  const auto table = test::table_bytes(structures);
  const SystemUuidList uuids =
      collect_system_uuids(test::entry_point_info(3, 0, static_cast<std::uint32_t>(table.size())), table);
  ASSERT_EQ(uuids.size(), 4u);
  const std::uint8_t expected[] = {0xA1, 0xB2, 0xA1, 0xC3};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(uuids[i].bytes, filled(expected[i])) << i;
}

TEST(SystemUuid, TheFieldCountsFromVersion21WhereTheStructureHoldsAll16Bytes) {
  struct Case {
    std::uint8_t major, minor, length;
    const char* expected;
  };
  const Case cases[] = {
      {2, 1, 0x19, "7856341234127856123456789ABCDEF0"},  // the 2.1 layout
      {3, 0, 0x18, "7856341234127856123456789ABCDEF0"},  // ends with the UUID's last byte
      {3, 0, 0x17, "DMI contains no system-uuid"},       // one byte short
      {2, 0, 0x1B, "DMI contains no system-uuid"},       // no UUID field before 2.1
  };
  for (const Case& c : cases) {
    TestStructure system = test::system_structure(1, {"S"}, 1, kUuid);
    // The length includes the 4-byte header. 18h (24) leaves 20 field bytes, offsets 04h to 17h,
    // and the UUID fills 08h to 17h; 17h cuts off its last byte. The length byte follows from the
    // size of fields when the table is built.
    system.fields.resize(c.length - 4u);
    EXPECT_EQ(derive({system}, c.major, c.minor), c.expected)
        << int{c.major} << "." << int{c.minor} << ", length " << int{c.length};
  }
}

TEST(SystemUuid, DecodingErrorsArePassedOverSilently) {
  const TestStructure system = test::system_structure(1, {"S"}, 1, kUuid);
  // Serial index 2 with only one string is a bad reference. The structure's UUID is lost with it;
  // otherwise the pair with system below would give the "multiple" error.
  const TestStructure bad_system = test::system_structure(9, {"S"}, 2, filled(0x11));
  const TestStructure bad_board = test::baseboard_structure(2, {"B"}, 4);
  // It claims 200 bytes, while the table it is used in has 40: 10 of its own and 30 of system.
  const TestStructure unframed{2, 3, test::fields_of(8, {}), {}, 200, {}};  // length past the table
  // With debug records switched on, an empty capture shows that nothing was logged, not that a
  // level filter hid it.
  setup_logging(true);
  test::StreamCapture capture{STDERR_FILENO};
  EXPECT_EQ(derive({bad_board, system}), "7856341234127856123456789ABCDEF0");
  EXPECT_EQ(derive({bad_system}), "DMI contains no system-uuid");
  EXPECT_EQ(derive({bad_system, system}), "7856341234127856123456789ABCDEF0");
  // A framing error ends the walk: what lies behind it is never reached.
  EXPECT_EQ(derive({unframed, system}), "DMI contains no system-uuid");
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace zim
