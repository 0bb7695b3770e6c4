// The class of each serial and UUID, and the verdicts, on the firmware's placeholders and on serials that only look like them.
#include "identity/identity_quality.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace zim {
namespace {

Bytes bytes_of(const std::string& text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

// Each letter's case flipped, every other letter: "To Be" -> "tO bE".
std::string odd_case(const std::string& text) {
  std::string out = text;
  bool flip = true;
  for (char& c : out) {
    if (std::isalpha(static_cast<unsigned char>(c)) == 0) continue;
    if (flip) c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
    flip = !flip;
  }
  return out;
}

// The placeholders firmware is known to leave in a Serial Number, written
// here apart from src/identity/placeholders.txt so that an entry dropped from
// the file fails: each must be found whatever its case and padding.
const char* const kListedSerials[] = {
    "To Be Filled By O.E.M.", "To Be Defined By O.E.M.", "Default string", "System Serial Number",
    "Chassis Serial Number", "Base Board Serial Number", "Type2 - Board Serial Number", "OEM Chassis Serial Number",
    "0123456789", "1234567890", "123456789", "12345678", "87654321", "None", "Not Specified", "Not Available",
    "Not Applicable", "N/A", "Unknown", "Serial", "O.E.M.", "OEM", "Null",
};

TEST(IdentityQuality, EachSerialTakesTheFirstClassThatFits) {
  struct Case {
    std::string serial;
    SerialClass expected;
  };
  std::vector<Case> cases{
      {"", SerialClass::Empty},
      {" ", SerialClass::Blank},
      {"\t \t", SerialClass::Blank},
      {"../--__/", SerialClass::Blank},
      {"-", SerialClass::Blank},  // blank before repeated
      {"0", SerialClass::Repeated},
      {"0000000000", SerialClass::Repeated},
      {"  XXXXXXX\t", SerialClass::Repeated},
      {std::string(255, 'F'), SerialClass::Repeated},
      {std::string("\0\0", 2), SerialClass::Repeated},
      {"x x", SerialClass::Informative},  // spaces inside are not trimmed
      {"00000000001", SerialClass::Informative},
      // Real serials that merely contain a placeholder's word or digits.
      {"OEM12345678", SerialClass::Informative},
      {"Unknown-7X3", SerialClass::Informative},
      {"To Be Filled By O.E.M. 42", SerialClass::Informative},
      {"123456789A", SerialClass::Informative},
      {"PC131TBF", SerialClass::Informative},
      {"SGH802DTDB      ", SerialClass::Informative},
      // A placeholder padded with something other than spaces and tabs is another string.
      {"None.", SerialClass::Informative},
      {"\nNone", SerialClass::Informative},
      // Any bytes, judged without being read as text.
      {"\x01\x7f\x1b[0m", SerialClass::Informative},
      {"\xc3\xa9\xff\x80", SerialClass::Informative},
      {std::string(254, 'A') + "B", SerialClass::Informative},
      {"\xff\xff\xff", SerialClass::Repeated},
  };
  for (const char* listed : kListedSerials) {
    cases.push_back({listed, SerialClass::Placeholder});
    cases.push_back({" \t" + odd_case(listed) + "\t  ", SerialClass::Placeholder});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(serial_class_name(classify_serial(bytes_of(c.serial))), serial_class_name(c.expected))
        << '"' << c.serial << '"';
  }
}

SystemUuid uuid_of(std::initializer_list<std::uint8_t> bytes) {
  SystemUuid uuid;
  std::copy(bytes.begin(), bytes.end(), uuid.bytes.begin());
  return uuid;
}

TEST(IdentityQuality, AUuidIsAPlaceholderOnlyWhenItIsAListedDefaultInStoredOrder) {
  const struct {
    SystemUuid uuid;
    UuidClass expected;
  } cases[] = {
      {uuid_of({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), UuidClass::Placeholder},
      {uuid_of({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       UuidClass::Placeholder},
      // 00020003000400050006000700080009, as zim-serial -u prints it.
      {uuid_of({0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x00, 0x09}),
       UuidClass::Placeholder},
      // 44454C4C00001000800000C04F000000: "DELL", then the template of an empty service tag.
      {uuid_of({0x44, 0x45, 0x4C, 0x4C, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xC0, 0x4F, 0x00, 0x00, 0x00}),
       UuidClass::Placeholder},
      // The firmware default with its first three fields swapped, as RFC 4122 would write it: another UUID.
      {uuid_of({0x03, 0x00, 0x02, 0x00, 0x05, 0x00, 0x04, 0x00, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x00, 0x09}),
       UuidClass::Informative},
      // Dell's form with a service tag in it.
      {uuid_of({0x44, 0x45, 0x4C, 0x4C, 0x4A, 0x00, 0x10, 0x34, 0x80, 0x36, 0xB4, 0xC0, 0x4F, 0x37, 0x48, 0x32}),
       UuidClass::Informative},
      // Partly FF: only the whole value is judged.
      {uuid_of({0x31, 0x43, 0x36, 0x46, 0x36, 0x35, 0x35, 0x32, 0x34, 0x45, 0x35, 0x46, 0xFF, 0xFF, 0xFF, 0xFF}),
       UuidClass::Informative},
      {uuid_of({0xCC, 0x74, 0x16, 0x16, 0x1E, 0x2A, 0xB2, 0x11, 0xA8, 0x5C, 0xE1, 0x21, 0x88, 0x1D, 0x01, 0xB9}),
       UuidClass::Informative},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uuid_class_name(classify_uuid(c.uuid)), uuid_class_name(c.expected))
        << format_system_uuid(c.uuid).view();
  }
}

TEST(IdentityQuality, TheHidIsStrongOnlyWithThreeInformativeSerials) {
  const struct {
    const char *baseboard, *system, *enclosure;
    std::vector<std::string_view> classes;  // baseboard, system, enclosure
    std::string_view quality;
  } cases[] = {
      {"L1HF9380025", "PC131TBF", "PC131TBF", {"informative", "informative", "informative"}, "strong"},
      {"Default string", "BN1004GH10075", "Default string", {"placeholder", "informative", "placeholder"}, "partial"},
      {"", "99A3888", "", {"empty", "informative", "empty"}, "partial"},
      {"BRD-1", "SYS-1", "  ", {"informative", "informative", "blank"}, "partial"},
      {"To be filled by O.E.M.", "To be filled by O.E.M.", "To Be Filled By O.E.M.",
       {"placeholder", "placeholder", "placeholder"}, "weak"},
      {" ", " ", " ", {"blank", "blank", "blank"}, "weak"},
      {"", "0000000", "None", {"empty", "repeated", "placeholder"}, "weak"},
  };
  for (const auto& c : cases) {
    const HardwareDescriptors descriptors(bytes_of(c.baseboard), bytes_of(c.system), bytes_of(c.enclosure));
    const SerialClasses classes = classify_serials(descriptors);
    EXPECT_EQ((std::vector<std::string_view>{serial_class_name(classes.baseboard), serial_class_name(classes.system),
                                             serial_class_name(classes.enclosure)}),
              c.classes)
        << c.baseboard << '|' << c.system << '|' << c.enclosure;
    EXPECT_EQ(hid_quality_name(hid_quality(classes)), c.quality) << c.baseboard << '|' << c.system << '|' << c.enclosure;
  }
}

}  // namespace
}  // namespace zim
