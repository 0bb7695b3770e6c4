// Writes the fuzz targets' seed corpus: small sound and damaged entry points
// and tables of our own making, so that fuzzing starts from real structure.
//
// Usage: make_seed_corpus DIR — writes DIR/entry_point/* (entry-point file
// bytes) and DIR/tables/* (a fuzz_input.h header and the table bytes).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "support/table_builder.h"

namespace {

using zim::test::ByteVector;
using zim::test::fields_of;
using zim::test::TestStructure;
namespace fs = std::filesystem;

void write_file(const fs::path& path, const ByteVector& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this test after the write catches it
  // too.
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    std::exit(1);
  }
}

// Structures of every type whose strings the walk looks up, and an OEM one.
std::vector<TestStructure> sound_structures() {
  const zim::test::UuidBytes uuid{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                  0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  // Field offsets count from the structure's start, header included, and each index names a
  // different string, so a lookup at the wrong offset shows.
  TestStructure processor{4, 0x0004, fields_of(0x2A, {{0x04, 1}, {0x07, 2}, {0x10, 3}, {0x20, 4}, {0x21, 5}, {0x22, 6}}),
                          {"CPU0", "Maker", "Model 9", "PSN", "PAT", "PPN"}, {}, {}};
  TestStructure cache{7, 0x0007, fields_of(0x13, {{0x04, 1}}), {"L1"}, {}, {}};
  TestStructure memory{17, 0x0011,
                       fields_of(0x2C, {{0x10, 1}, {0x11, 2}, {0x17, 3}, {0x18, 4}, {0x19, 5}, {0x1A, 6}, {0x2B, 7}}),
                       {"DIMM0", "BANK0", "MemCo", "MSN", "MAT", "MPN", "FW1"}, {}, {}};
  TestStructure enclosure = zim::test::enclosure_structure(0x0003, {"ENC-3", "Case Co", "v2", "Tag", "SKU-E"}, 1);
  // Replaces the helper's fields but keeps its strings, so these indexes count in that list: 0x07
  // names "ENC-3", and 0x15, the last of the 22 bytes, names "SKU-E".
  enclosure.fields = fields_of(22, {{0x04, 2}, {0x05, 0x17}, {0x06, 3}, {0x07, 1}, {0x08, 4}, {0x15, 5}});
  // Callers change structures by their place in this list (0 BIOS, 1 System, 2 Baseboard, 3
  // Enclosure, up to 6 memory), so a new entry belongs after those or their numbers must move too.
  return {
      TestStructure{0, 0x0000, fields_of(0x18, {{0x04, 1}, {0x05, 2}, {0x08, 3}}), {"Fw Inc", "1.0", "01/02/2026"}, {}, {}},
      zim::test::system_structure(0x0001, {"Sys Co", "Model", "1.1", "SYS-1 ", "SKU-S", "Family"}, 4, uuid),
      zim::test::baseboard_structure(0x0002, {"BRD-2", "Board Co"}, 1, 15),
      enclosure,
      processor,
      cache,
      memory,
      TestStructure{0x80, 0x0080, {0x01, 0x02, 0x03}, {"OEM"}, {}, {}},
      zim::test::end_of_table(),
  };
}

struct Version {
  std::uint8_t major, minor;
};

// The limit is always measured back from the table's end; major 3 and up also gets the 64-bit
// entry point, so 2.8 gives flags 2 and 3.4 gives 3.
std::uint8_t flags_for(std::uint8_t major) {
  return static_cast<std::uint8_t>(zim::fuzz::kLimitBelowEndFlag | (major >= 3 ? zim::fuzz::kSmbios3Flag : 0));
}

// A table whose limit is its size (or `below` bytes less).
ByteVector table_seed(Version v, const ByteVector& table, std::uint8_t below = 0) {
  // The limit argument carries `below` because parsing subtracts the first limit byte from the
  // table's size under these flags.
  return zim::fuzz::encode_table_input(flags_for(v.major), v.major, v.minor, below, table);
}

void write_table_seeds(const fs::path& dir) {
  const ByteVector sound = zim::test::table_bytes(sound_structures());
  for (const Version v : {Version{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 6}, {2, 7}, {2, 8}, {3, 0}, {3, 2}, {3, 3},
                          {3, 4}}) {
    write_file(dir / ("sound-" + std::to_string(v.major) + "." + std::to_string(v.minor)), table_seed(v, sound));
  }
  // A version-3 table behind a 32-bit entry point, and a limit far past the bytes.
  write_file(dir / "sound-3.1-32bit", zim::fuzz::encode_table_input(zim::fuzz::kLimitBelowEndFlag, 3, 1, 0, sound));
  // Without the below-end flag the limit is taken literally, whatever the table's size.
  write_file(dir / "limit-past-the-bytes", zim::fuzz::encode_table_input(0, 2, 8, 0xFFFF, sound));
  // A limit of 3 cannot hold a 4-byte structure header, so a walk ends at once without an error.
  write_file(dir / "limit-below-a-header", zim::fuzz::encode_table_input(zim::fuzz::kSmbios3Flag, 3, 4, 3, sound));
  write_file(dir / "strings-past-the-limit", table_seed({3, 4}, sound, 3));
  write_file(dir / "limit-inside-end-of-table", table_seed({2, 8}, sound, 5));

  // Structures after End-of-Table, then zero padding, inside the limit.
  ByteVector after_end = sound;
  const ByteVector extra = zim::test::table_bytes(
      {zim::test::system_structure(0x0101, {"Late", "L", "1", "SYS-LATE"}, 4)});
  after_end.insert(after_end.end(), extra.begin(), extra.end());
  // A version-2 walk goes on past End-of-Table into this padding, where a zero length byte is a
  // framing error; a version-3 walk stops at End-of-Table. Hence the two seeds from the same
  // bytes.
  after_end.insert(after_end.end(), 16, 0);
  write_file(dir / "after-end-of-table-2.8", table_seed({2, 8}, after_end));
  write_file(dir / "after-end-of-table-3.4", table_seed({3, 4}, after_end));

  // Framing damage.
  ByteVector overrun = sound;
  overrun[1] = static_cast<std::uint8_t>(0xF0);  // the BIOS structure's length
  write_file(dir / "length-past-the-limit", table_seed({3, 4}, overrun));
  ByteVector short_length = sound;
  // Less than the 4 header bytes, so the very first step is a framing error and no structure is
  // yielded.
  short_length[1] = 2;
  write_file(dir / "length-below-the-header", table_seed({2, 8}, short_length));
  ByteVector unterminated = sound;
  // Dropping the 6 bytes of End-of-Table leaves the OEM structure last. Its strings then end in
  // "OEM", a zero and 'x', with no pair of zeros left to close them.
  unterminated.resize(unterminated.size() - 6);  // End-of-Table gone
  unterminated.back() = 'x';                     // the last string set loses its end
  write_file(dir / "unterminated-strings", table_seed({2, 8}, unterminated));

  // A bad string index in each type whose strings are looked up: the
  // structure's place in sound_structures() and the index byte's offset.
  const std::vector<std::tuple<const char*, std::size_t, std::size_t>> bad_indexes{
      {"bios", 0, 0x04},      {"system", 1, 0x07}, {"baseboard", 2, 0x07}, {"enclosure", 3, 0x07},
      {"processor", 4, 0x10}, {"cache", 5, 0x04},  {"memory", 6, 0x2B}};
  for (const auto& [name, which, offset] : bad_indexes) {
    // A fresh list each time, so that every seed holds just one bad index.
    std::vector<TestStructure> structures = sound_structures();
    // `fields` starts after the 4-byte header, so offset 0x07 is element 3. No structure here has
    // more than seven strings, so index 9 names none.
    structures[which].fields.at(offset - 4) = 9;
    write_file(dir / (std::string("bad-string-index-") + name), table_seed({3, 4}, zim::test::table_bytes(structures)));
  }

  // Enclosures: contained elements with a SKU Number after them, and one of
  // the 2.6 length in a 2.7 table.
  std::vector<TestStructure> elements = sound_structures();
  // Two elements of 3 bytes fill 0x15 to 0x1A, which moves the SKU Number to 0x1B, the last byte
  // of a 28-byte structure.
  elements[3].fields = fields_of(0x15 + 6 + 1, {{0x04, 2}, {0x05, 0x03}, {0x06, 3}, {0x07, 1}, {0x08, 4}, {0x13, 2},
                                                {0x14, 3}, {0x15, 0x91}, {0x18, 0x92}, {0x1B, 5}});
  write_file(dir / "enclosure-contained-elements", table_seed({2, 7}, zim::test::table_bytes(elements)));
  std::vector<TestStructure> short_enclosure = sound_structures();
  // The structure now ends at 0x14, one byte before its SKU Number, which version 2.7 expects; the
  // walk reports that as a decoding error and moves on.
  short_enclosure[3].fields.resize(0x15 - 4);
  write_file(dir / "enclosure-without-sku-room", table_seed({2, 7}, zim::test::table_bytes(short_enclosure)));

  // Baseboards of every length from 8 to 15, and two System structures.
  std::vector<TestStructure> boards = sound_structures();
  for (std::uint8_t length = 8; length <= 15; ++length) {
    // Each insertion goes in front of the one before, so the boards run from length 15 down to 8
    // and the original "BRD-2" board stays last. The length doubles as the handle, which keeps the
    // handles distinct.
    boards.insert(boards.begin() + 2, zim::test::baseboard_structure(length, {"B", "Asset", "Loc"}, 1, length));
  }
  write_file(dir / "baseboard-lengths", table_seed({3, 4}, zim::test::table_bytes(boards)));
  std::vector<TestStructure> two_systems = sound_structures();
  // Placed before the original System structure, so the last System serial in the table is still
  // "SYS-1 " and not "SYS-0".
  two_systems.insert(two_systems.begin() + 1, zim::test::system_structure(0x0009, {"A", "B", "C", "SYS-0"}, 4));
  write_file(dir / "two-systems", table_seed({2, 4}, zim::test::table_bytes(two_systems)));
  std::vector<TestStructure> stray = sound_structures();
  // The explicit size is needed because the literal begins with a zero and would otherwise give an
  // empty string. That first zero is followed by 'B', so only the final pair ends the set.
  stray[2].raw_strings = std::string("\0BRD-2\0\0", 8);
  write_file(dir / "stray-zero-in-strings", table_seed({3, 4}, zim::test::table_bytes(stray)));
}

void write_entry_point_seeds(const fs::path& dir) {
  const ByteVector v2 = zim::test::smbios2_entry_point(2, 8, 0x0ABC);
  // This limit needs more than 16 bits, so reading only the low half would give 0x2345.
  const ByteVector v3 = zim::test::smbios3_entry_point(3, 4, 0x00012345);
  write_file(dir / "smbios2", v2);
  write_file(dir / "smbios3", v3);
  // 0x5F is '_', the anchors' first character, so offset 0 matches one byte and then fails; the
  // real anchor sits at 16, the next offset searched.
  ByteVector behind_junk(16, 0x5F);
  behind_junk.insert(behind_junk.end(), v3.begin(), v3.end());
  write_file(dir / "behind-16-bytes", behind_junk);
  // Puts the anchor at offset 8, which a search in steps of 16 skips, so no entry point is found.
  ByteVector misaligned(8, 0);
  misaligned.insert(misaligned.end(), v2.begin(), v2.end());
  write_file(dir / "misaligned", misaligned);
  ByteVector long_entry = v2;
  // The extra byte comes before the new length and the checksum fix, since the sum runs over all
  // 32 bytes that the length claims.
  long_entry.push_back(0x77);
  long_entry[0x05] = 32;
  zim::test::fix_checksum(long_entry);
  write_file(dir / "smbios2-length-32", long_entry);
  ByteVector bad_sum = v3;
  // Raises the checksum byte itself, so the sum comes to 1 instead of 0 and all earlier tests
  // still pass.
  ++bad_sum[0x05];
  write_file(dir / "bad-checksum", bad_sum);
  ByteVector old = v2;
  old[0x06] = 1;
  // With the sum put right again, the major version is the only thing left to reject.
  zim::test::fix_checksum(old);
  write_file(dir / "version-1", old);
  // 20 bytes are fewer than the 24 of a "_SM3_" record, so the size test fails with the value 20.
  write_file(dir / "truncated", ByteVector(v3.begin(), v3.begin() + 20));
  ByteVector first_fails = v2;
  // A length of 30 is one short of the 31 required. The padding to 32 then aligns the sound second
  // entry point, which must still not be reached, because the first anchor decides.
  first_fails[0x05] = 0x1E;
  first_fails.resize(32, 0);
  first_fails.insert(first_fails.end(), v3.begin(), v3.end());
  write_file(dir / "first-anchor-fails", first_fails);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seed_corpus DIR\n";
    return 2;
  }
  const fs::path root = argv[1];
  for (const char* sub : {"entry_point", "tables"}) {
    // Clears seeds left by an earlier run, which would otherwise stay in the corpus after a
    // rename; anything else in DIR is kept.
    fs::remove_all(root / sub);
    fs::create_directories(root / sub);
  }
  write_entry_point_seeds(root / "entry_point");
  write_table_seeds(root / "tables");
  return 0;
}
