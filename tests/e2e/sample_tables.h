// Sound and damaged SMBIOS tables for the end-to-end tests, and running the tool on them against expected output.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "e2e/run_tool.h"
#include "support/table_builder.h"

namespace zim::test {

// Serial numbers of the sound tables, and what the tool derives from them.
inline constexpr const char* kSerial = "8ca4d4443b2190bbe9f5cf3ce68527fb";  // MD5 of "BRD-0001" "SYS-0002 " "ENC-0003"
inline constexpr const char* kUuid = "00112233445566778899AABBCCDDEEFF";

// BIOS, System, Baseboard, Enclosure and End-of-Table structures.
// The Enclosure is of the given length (22: the 2.7 layout), or left out.
ByteVector sound_structures(std::optional<std::uint8_t> enclosure_length = 22);

// The two files for a table of the given version: a 64-bit entry point from
// 3.0 on, a 32-bit one before.
Tables tables_for(std::uint8_t major, std::uint8_t minor, const ByteVector& structures);

// A sound 3.4 table with a Processor structure whose socket names a missing
// string between the structures the serial needs and the End-of-Table: the
// serial walk logs kDamageLogged and stops there. The Enclosure is as in
// sound_structures().
Tables damaged_tables(std::optional<std::uint8_t> enclosure_length = 22);
inline constexpr const char* kDamageLogged =
    "[ERROR][zim_serial] DMI structures reading error: Structure Processor with handle 1024 has invalid string index 2\n";

inline Tables sound_tables(std::uint8_t major = 3, std::uint8_t minor = 4) {
  return tables_for(major, minor, sound_structures());
}

inline const std::string kEntryPath = "/sys/firmware/dmi/tables/smbios_entry_point";
inline const std::string kTablePath = "/sys/firmware/dmi/tables/DMI";

// The logical CPU count that the tool prints, in decimal.
std::string cpu_count_text();

// One run of the tool and everything it must show.
struct ExpectedRun {
  const char* name;
  Tables tables;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

// Runs each case and compares standard output, standard error and status.
void expect_runs(const std::vector<ExpectedRun>& cases, bool unprivileged = false);

}  // namespace zim::test
