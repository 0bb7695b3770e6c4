// Synthetic SMBIOS data for the benchmarks: a realistic small table, and large tables with the identity structures last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zim::bench {

using ByteVector = std::vector<std::uint8_t>;

enum class EntryFormat { Smbios2, Smbios3 };

// One generated pair of files.
struct TableSet {
  std::string name;       // "small2", "small3", "1m", ...
  ByteVector entry_point;  // the smbios_entry_point file
  ByteVector table;        // the DMI file
};

// The serial strings every generated table carries, in its last System,
// Baseboard and Enclosure structures.
inline constexpr std::string_view kBaseboardSerial = "ZBB-2406-00417";
inline constexpr std::string_view kSystemSerial = "ZSY-8K3QX71";
inline constexpr std::string_view kEnclosureSerial = "ZEN-55120-B";

// A machine of about 4 KiB of structures, the size of a common desktop or
// server table: BIOS, System, Baseboard, Enclosure, processors, caches, ports,
// slots, memory devices and OEM structures, then End-of-Table. Smbios2 gives
// a version 2.8 table behind a 32-bit entry point, Smbios3 a version 3.3
// table behind a 64-bit one.
TableSet small_table(EntryFormat format);

// What fills a large table before its identity structures.
enum class Filler {
  // The small table's other structures repeated: about 64 bytes a structure,
  // so that framing one structure after another is what a walk costs.
  Dense,
  // OEM structures of about 4 KiB, mostly long strings: scanning the string
  // sets is what a walk costs.
  LongStrings,
  // Memory Device structures of 143 bytes (type 17, seven string references
  // each), behind one Physical Memory Array a 64 of them: checking string
  // references is a good part of what a walk costs.
  MemoryDevices,
};

// A version 3.3 table of exactly `size` bytes behind a 64-bit entry point:
// the filler, padded by one OEM structure, then the System, Baseboard and
// Enclosure structures and End-of-Table last, so that a walk has to frame the
// whole table to find them.
TableSet large_table(std::size_t size, Filler filler, std::string name);

// The named set: "small2", "small3", a size in KiB followed by "k" ("30k":
// Dense filler, the size of the largest real tables), or a size in MiB
// followed by "m" ("1m",
// "16m", "256m": Dense filler), by "m-long" ("256m-long": LongStrings
// filler) or by "m-memory" ("1m-memory": MemoryDevices filler). Empty name on
// an unknown one.
TableSet table_set(std::string_view name);

}  // namespace zim::bench
