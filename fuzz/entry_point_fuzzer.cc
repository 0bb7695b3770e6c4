// Fuzz target: the entry-point decoder on arbitrary entry-point file bytes.
//
// Besides crashes and undefined behaviour it checks the decoder against the
// search and the tests written out plainly here: the first anchored offset
// that is a multiple of 16 decides, the tests run in their fixed order, an
// accepted entry point holds the format, version and limit found at the
// anchor, and every error has one of the four fixed texts with its value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/entry_point.h"
#include "fuzz_check.h"

namespace {

using zim::EntryPointError;
using zim::EntryPointFormat;
using Kind = EntryPointError::Kind;

struct Expected {
  bool accepted = false;
  EntryPointError error;
  EntryPointFormat format = EntryPointFormat::Smbios3;
  std::size_t at = 0;
};

bool anchored(const std::uint8_t* data, std::size_t size, std::size_t at, const char* anchor) {
  const std::size_t length = std::strlen(anchor);
  if (size - at < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (data[at + i] != static_cast<std::uint8_t>(anchor[i])) return false;
  }
  return true;
}

Expected expected_outcome(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at < size; at += 16) {
    const bool smbios2 = anchored(data, size, at, "_SM_");
    if (!smbios2 && !anchored(data, size, at, "_SM3_")) continue;
    const std::size_t record_size = smbios2 ? 31 : 24;
    const std::uint8_t* record = data + at;
    const std::size_t remaining = size - at;
    const auto fail = [](Kind kind, std::size_t value) {
      return Expected{false, EntryPointError{kind, static_cast<std::uint8_t>(value)}, {}, 0};
    };
    if (remaining < record_size) return fail(Kind::InvalidSize, remaining);
    const std::uint8_t length = record[smbios2 ? 0x05 : 0x06];
    if (length < record_size) return fail(Kind::InvalidSize, length);
    const std::uint8_t major = record[smbios2 ? 0x06 : 0x07];
    if (major < 2) return fail(Kind::VersionTooLow, major);
    if (remaining < length) return fail(Kind::InvalidSize, remaining);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum = static_cast<std::uint8_t>(sum + record[i]);
    if (sum != 0) return fail(Kind::InvalidChecksum, sum);
    return Expected{true, {}, smbios2 ? EntryPointFormat::Smbios2 : EntryPointFormat::Smbios3, at};
  }
  return Expected{false, EntryPointError{Kind::NoEntryPoint, 0}, {}, 0};
}

std::string expected_text(const EntryPointError& error) {
  const std::string value = std::to_string(error.value);
  switch (error.kind) {
    case Kind::NoEntryPoint: return "Input did not contain a valid SMBIOS entry point";
    case Kind::VersionTooLow: return "Input version number was below 2.0: " + value;
    case Kind::InvalidSize: return "Input contained an invalid-sized SMBIOS entry: " + value;
    case Kind::InvalidChecksum: return "SMBIOS entry point has an invalid checksum: " + value;
  }
  return "(no such kind)";
}

std::uint32_t little_endian(const std::uint8_t* bytes, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's size, so that a read past its end is caught.
  const std::vector<std::uint8_t> file(data, data + size);
  const auto decoded = zim::decode_entry_point(file);
  const Expected expected = expected_outcome(file.data(), file.size());

  if (!decoded) {
    const EntryPointError& error = decoded.error();
    FUZZ_CHECK(!expected.accepted, "rejected an entry point that passes every test: " + error.text());
    FUZZ_CHECK(error == expected.error, "got \"" + error.text() + "\", expected \"" + expected_text(expected.error) + "\"");
    FUZZ_CHECK(error.text() == expected_text(error), error.text());
    return 0;
  }
  FUZZ_CHECK(expected.accepted, "accepted an entry point that fails with \"" + expected_text(expected.error) + "\"");
  const zim::EntryPointInfo& info = *decoded;
  FUZZ_CHECK(info.format == expected.format);
  const bool smbios2 = info.format == EntryPointFormat::Smbios2;
  const std::uint8_t* record = file.data() + expected.at;
  FUZZ_CHECK(info.version.major == record[smbios2 ? 0x06 : 0x07]);
  FUZZ_CHECK(info.version.major >= 2);
  FUZZ_CHECK(info.version.minor == record[smbios2 ? 0x07 : 0x08]);
  FUZZ_CHECK(info.table_limit == (smbios2 ? little_endian(record + 0x16, 2) : little_endian(record + 0x0C, 4)));
  return 0;
}
