#include "identity/machine_serial.h"

#include <gtest/gtest.h>
#include <string_view>

namespace zim {
namespace {

Bytes bytes_of(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

TEST(MachineSerial, HashesTheThreeSerialsEndToEnd) {
  const auto serial = [](std::string_view board, std::string_view system, std::string_view enclosure) {
    return format_machine_serial(compute_machine_serial({bytes_of(board), bytes_of(system), bytes_of(enclosure)}));
  };
  EXPECT_EQ(serial("", "", ""), "d41d8cd98f00b204e9800998ecf8427e");
  // A Serial Number of index 0 is a view of no bytes, whose data() is null,
  // here after bytes that wait for a full block.
  EXPECT_EQ(format_machine_serial(compute_machine_serial({bytes_of("AB"), Bytes{}, bytes_of("C")})),
            serial("AB", "C", ""));
  EXPECT_EQ(serial("AB", "C", ""), "902fbdd2b1df0c4f70b4a5d23525e932");  // MD5 of "ABC"
  EXPECT_EQ(serial("A", "BC", ""), serial("AB", "C", ""));
  EXPECT_EQ(serial("", "", "ABC"), serial("AB", "C", ""));
  // Trailing blanks and bytes above 7Fh count as they are (md5sum's digests
  // of "SN ", "SN" and the one byte E9h).
  EXPECT_EQ(serial("SN ", "", ""), "dba4003ebd121d77ac6e6ec4dff75cd5");
  EXPECT_EQ(serial("", "SN", ""), "92666505ce75444ee14be2ebc2f10a60");
  EXPECT_EQ(serial("", "", "\xE9"), "3406877694691ddd1dfb0aca54681407");
}

TEST(MachineSerial, TextIsLowercaseWithLeadingZeros) {
  MachineSerial serial;
  serial.digest = {0x0F, 0xA0, 0x05, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB};
  EXPECT_EQ(format_machine_serial(serial), "0fa005ff0000000000000000000000ab");
}

}  // namespace
}  // namespace zim
