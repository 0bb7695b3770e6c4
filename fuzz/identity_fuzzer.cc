// Fuzz target: the serial and UUID derivations end to end, from the bytes of
// an entry-point file (built from the input's header) and a table.
//
// Checks, besides crashes: the entry point decodes; the serial derivation
// keeps the last Baseboard, System and Enclosure serial numbers met before
// the walk's first error, or fails with the first of its three fixed texts
// that holds; the UUID list holds the UUID of every System structure the walk
// yields, errors passed over; the text forms are 32 hexadecimal digits that
// read back as the digest and the UUID; and MD5 gives the same digest
// however its input is cut into pieces.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <algorithm>
#include <vector>

#include "firmware/entry_point.h"
#include "firmware/identity_fields.h"
#include "firmware/structure_walk.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "identity/hardware_descriptors.h"
#include "identity/identity_quality.h"
#include "identity/machine_serial.h"
#include "identity/md5.h"
#include "identity/system_uuid.h"

namespace {

using zim::Bytes;

std::string owned(Bytes text) { return {reinterpret_cast<const char*>(text.data()), text.size()}; }
Bytes bytes_of(const std::string& text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

// What the two derivations must find, taken from a plain pass over the walk.
struct Seen {
  std::optional<std::string> baseboard, system, enclosure;  // before the first error
  std::vector<zim::SystemUuid> uuids;                       // over the whole walk
};

Seen plain_pass(const zim::EntryPointInfo& entry_point, Bytes table) {
  Seen seen;
  bool errored = false;
  zim::StructureWalk walk = zim::start_walk(table, entry_point);
  while (true) {
    const zim::WalkStep step = zim::next_structure(walk);
    if (step.kind == zim::WalkStep::Kind::End) break;
    if (step.kind == zim::WalkStep::Kind::Error) {
      errored = true;
      continue;
    }
    const zim::StructureView& view = step.structure;
    if (view.type < 1 || view.type > 3) continue;
    if (!errored) (view.type == 1 ? seen.system : view.type == 2 ? seen.baseboard : seen.enclosure) = owned(zim::serial_number(view));
    if (const auto uuid = view.type == 1 ? zim::system_uuid_field(view) : std::nullopt) {
      zim::SystemUuid kept;
      std::copy(uuid->begin(), uuid->end(), kept.bytes.begin());
      seen.uuids.push_back(kept);
    }
  }
  return seen;
}

int hex_value(char c, bool upper) {
  if (c >= '0' && c <= '9') return c - '0';
  const char a = upper ? 'A' : 'a';
  if (c >= a && c <= a + 5) return c - a + 10;
  return -1;
}

// The 16 bytes a 32-digit text stands for, or nullopt when it is not such a text.
std::optional<std::array<std::uint8_t, 16>> read_hex(const std::string& text, bool upper) {
  if (text.size() != 32) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = hex_value(text[2 * i], upper);
    const int low = hex_value(text[2 * i + 1], upper);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return bytes;
}

void check_serial(const zim::EntryPointInfo& entry_point, Bytes table, const Seen& seen) {
  const auto descriptors = zim::read_hardware_descriptors(entry_point, table);
  if (!descriptors) {
    const zim::ToolError& error = descriptors.error();
    FUZZ_CHECK(error.kind == zim::ToolError::Kind::Message && error.cause.empty());
    const char* expected = !seen.baseboard ? "DMI: missing base board"
                           : !seen.system  ? "DMI: missing system"
                           : !seen.enclosure ? "DMI: missing chassis/enclosure"
                                             : "(no error: all three were met)";
    FUZZ_CHECK(error.text == expected, "got \"" + error.text + "\", expected \"" + expected + "\"");
    return;
  }
  FUZZ_CHECK(seen.baseboard && seen.system && seen.enclosure, "a serial from a table that lacks a descriptor");
  FUZZ_CHECK(owned(descriptors->baseboard()) == *seen.baseboard, "not the last Baseboard serial before the first error");
  FUZZ_CHECK(owned(descriptors->system()) == *seen.system, "not the last System serial before the first error");
  FUZZ_CHECK(owned(descriptors->enclosure()) == *seen.enclosure, "not the last Enclosure serial before the first error");

  // Serials of any bytes are judged; a serial is empty exactly when it has none.
  const zim::SerialClasses classes = zim::classify_serials(*descriptors);
  FUZZ_CHECK((classes.baseboard == zim::SerialClass::Empty) == descriptors->baseboard().empty(), "baseboard's class");
  FUZZ_CHECK((classes.system == zim::SerialClass::Empty) == descriptors->system().empty(), "system's class");
  FUZZ_CHECK((classes.enclosure == zim::SerialClass::Empty) == descriptors->enclosure().empty(), "enclosure's class");

  const zim::MachineSerial serial = zim::compute_machine_serial(*descriptors);
  const std::string text = zim::format_machine_serial(serial);
  const auto digits = read_hex(text, false);
  FUZZ_CHECK(digits && *digits == serial.digest, "serial text \"" + text + "\"");
  // The three pieces, the whole message at once and byte by byte agree.
  const std::string message = owned(descriptors->baseboard()) + owned(descriptors->system()) + owned(descriptors->enclosure());
  zim::Md5 whole;
  whole.update(bytes_of(message));
  FUZZ_CHECK(whole.finish() == serial.digest, "MD5 of the pieces differs from MD5 of the whole");
  zim::Md5 bytewise;
  for (const std::uint8_t byte : bytes_of(message)) bytewise.update(Bytes{&byte, 1});
  FUZZ_CHECK(bytewise.finish() == serial.digest, "MD5 fed byte by byte differs");
}

void check_uuid(const zim::EntryPointInfo& entry_point, Bytes table, const Seen& seen) {
  zim::SystemUuidList uuids = zim::collect_system_uuids(entry_point, table);
  bool same = uuids.size() == seen.uuids.size();
  for (std::size_t i = 0; same && i < uuids.size(); ++i) same = uuids[i] == seen.uuids[i];
  FUZZ_CHECK(same, "collected " + std::to_string(uuids.size()) + " UUIDs, the walk yields " +
                                      std::to_string(seen.uuids.size()));
  const auto single = zim::single_system_uuid(std::move(uuids));
  if (single) (void)zim::classify_uuid(*single);
  if (!single) {
    FUZZ_CHECK(single.error().kind == zim::ToolError::Kind::Message);
    const char* expected = seen.uuids.empty() ? "DMI contains no system-uuid" : "DMI contains multiple system-uuid's";
    FUZZ_CHECK(seen.uuids.size() != 1 && single.error().text == expected, single.error().text);
    return;
  }
  FUZZ_CHECK(seen.uuids.size() == 1 && *single == seen.uuids.front());
  const std::string text = zim::format_system_uuid(*single);
  const auto digits = read_hex(text, true);
  FUZZ_CHECK(digits && *digits == single->bytes, "UUID text \"" + text + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = zim::fuzz::parse_table_input(data, size);
  if (!input) return 0;
  const std::vector<std::uint8_t> file = zim::fuzz::entry_point_file(*input);
  const auto entry_point = zim::decode_entry_point(file);
  if (input->major < 2) {
    FUZZ_CHECK(!entry_point && entry_point.error().kind == zim::EntryPointError::Kind::VersionTooLow);
    return 0;
  }
  FUZZ_CHECK(entry_point.has_value(), "a well-formed entry point fails: " + entry_point.error().text());
  FUZZ_CHECK(entry_point->table_limit == input->limit);

  const Bytes table = input->table;
  const Seen seen = plain_pass(*entry_point, table);
  check_serial(*entry_point, table, seen);
  check_uuid(*entry_point, table, seen);
  return 0;
}
