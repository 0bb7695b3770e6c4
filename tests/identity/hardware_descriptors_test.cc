#include "identity/hardware_descriptors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "identity/machine_serial.h"
#include "log/logger.h"
#include "support/stream_capture.h"
#include "support/table_builder.h"

namespace zim {
namespace {

using test::TestStructure;

const TestStructure kSystemA = test::system_structure(0x10, {"M", "P", "V", "SYS-A"}, 4);
const TestStructure kSystemB = test::system_structure(0x11, {"SYS-B  "}, 1);
const TestStructure kBoard = test::baseboard_structure(0x20, {"\xC3\xA9 BOARD"}, 1);
const TestStructure kEnclosure = test::enclosure_structure(0x30, {"ENC"}, 1);
const TestStructure kEmptyEnclosure = test::enclosure_structure(0x31, {}, 0);
// A Processor structure whose socket names a string it does not hold.
const TestStructure kBadProcessor{4, 0x40, test::fields_of(0x1A, {{0x04, 3}}), {"x"}, {}, {}};

std::string text(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
Bytes bytes_of(const std::string& text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

struct Outcome {
  std::string result;  // the three serials joined by '|', or the error text
  std::string log;
};

Outcome read(const std::vector<TestStructure>& structures, bool verbose = false) {
  const auto table = test::table_bytes(structures);
  setup_logging(verbose);
  test::StreamCapture capture{STDERR_FILENO};
  const auto read = read_hardware_descriptors(test::entry_point_info(3, 0, static_cast<std::uint32_t>(table.size())), table);
  std::string result =
      read ? text(read->baseboard()) + "|" + text(read->system()) + "|" + text(read->enclosure()) : read.error().text;
  if (!read) {
    EXPECT_EQ(read.error().kind, ToolError::Kind::Message);
  }
  return {result, capture.text()};
}

TEST(HardwareDescriptors, LastStructureOfEachKindWins) {
  const Outcome outcome = read({kSystemA, kBoard, kEnclosure, kSystemB, kEmptyEnclosure}, true);
  EXPECT_EQ(outcome.result, "\xC3\xA9 BOARD|SYS-B  |");
  EXPECT_EQ(outcome.log,
            "[DEBUG][zim_serial] Extracted system information\n"
            "[DEBUG][zim_serial] Extracted baseboard information\n"
            "[DEBUG][zim_serial] Extracted enclosure information\n"
            "[DEBUG][zim_serial] Extracted system information\n"
            "[DEBUG][zim_serial] Extracted enclosure information\n");
}

TEST(HardwareDescriptors, MissingKindsAreTestedInOrder) {
  const std::vector<std::pair<std::vector<TestStructure>, std::string>> cases{
      {{}, "DMI: missing base board"},
      {{kSystemA, kEnclosure}, "DMI: missing base board"},
      {{kEnclosure}, "DMI: missing base board"},
      {{kBoard}, "DMI: missing system"},
      {{kBoard, kEnclosure}, "DMI: missing system"},
      {{kBoard, kSystemA}, "DMI: missing chassis/enclosure"},
  };
  for (const auto& [structures, text] : cases) {
    const Outcome outcome = read(structures);
    EXPECT_EQ(outcome.result, text);
    EXPECT_EQ(outcome.log, "") << text;
  }
}

TEST(HardwareDescriptors, AWalkErrorIsLoggedOnceAndEndsTheWalk) {
  const std::string logged =
      "[ERROR][zim_serial] DMI structures reading error: Structure Processor with handle 64 has invalid string index 3\n";
  // After all three kinds: the serials kept so far still count.
  const Outcome after = read({kBoard, kSystemA, kEnclosure, kBadProcessor, kSystemB});
  EXPECT_EQ(after.result, "\xC3\xA9 BOARD|SYS-A|ENC");
  EXPECT_EQ(after.log, logged);
  // Before the enclosure: the enclosure that follows is never reached.
  const Outcome before = read({kBoard, kSystemA, kBadProcessor, kEnclosure});
  EXPECT_EQ(before.result, "DMI: missing chassis/enclosure");
  EXPECT_EQ(before.log, logged);
  // A 2.7 Enclosure too short for its SKU Number ends the walk too, even after
  // a good Enclosure: what follows it is never reached.
  const TestStructure short_enclosure = test::enclosure_structure(0x32, {"ENC-2"}, 1, 21);
  const Outcome short_sku = read({kEnclosure, short_enclosure, kBoard, kSystemA});
  EXPECT_EQ(short_sku.result, "DMI: missing base board");
  EXPECT_EQ(short_sku.log,
            "[ERROR][zim_serial] DMI structures reading error: Structure at offset 17 with length 1 extends beyond SMBIOS\n");
  // A Baseboard whose serial names a missing string is the error itself.
  const Outcome board = read({kSystemA, test::baseboard_structure(0x21, {"x"}, 2), kEnclosure});
  EXPECT_EQ(board.result, "DMI: missing base board");
  EXPECT_EQ(board.log,
            "[ERROR][zim_serial] DMI structures reading error: Structure BaseBoard with handle 33 has invalid string index 2\n");
}

// The descriptors keep their own copies: the table's bytes are overwritten
// and freed once they are read, and they stay what the table held. Serials
// short enough to be held inline and long enough for the heap.
TEST(HardwareDescriptors, OutliveTheTable) {
  const std::vector<std::array<std::string, 3>> cases{
      {"\xC3\xA9 BOARD", "", "ENC  "},
      {std::string(60, 'b'), std::string(61, 's'), std::string(62, 'e')},
  };
  // An empty serial is string index 0, with no string behind it.
  const auto strings = [](const std::string& serial) {
    return serial.empty() ? std::vector<std::string>{} : std::vector<std::string>{serial};
  };
  for (const auto& serials : cases) {
    auto table = std::make_unique<std::vector<std::uint8_t>>(test::table_bytes({
        test::baseboard_structure(0x20, strings(serials[0]), serials[0].empty() ? 0 : 1),
        test::system_structure(0x10, strings(serials[1]), serials[1].empty() ? 0 : 1),
        test::enclosure_structure(0x30, strings(serials[2]), serials[2].empty() ? 0 : 1),
    }));
    setup_logging(false);
    const auto read =
        read_hardware_descriptors(test::entry_point_info(3, 0, static_cast<std::uint32_t>(table->size())), *table);
    std::ranges::fill(*table, std::uint8_t{'X'});
    table.reset();
    ASSERT_TRUE(read.has_value()) << read.error().text;
    EXPECT_EQ(text(read->baseboard()), serials[0]);
    EXPECT_EQ(text(read->system()), serials[1]);
    EXPECT_EQ(text(read->enclosure()), serials[2]);
    const HardwareDescriptors copied{bytes_of(serials[0]), bytes_of(serials[1]), bytes_of(serials[2])};
    EXPECT_EQ(format_machine_serial(compute_machine_serial(*read)).view(),
              format_machine_serial(compute_machine_serial(copied)).view());
  }
}

}  // namespace
}  // namespace zim
