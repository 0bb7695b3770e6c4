// Writes generated SMBIOS table sets for the benchmarks: OUT/NAME/smbios_entry_point and OUT/NAME/DMI.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "table_synth.h"

namespace {

// Replaces whatever file is at path and prints its own error message, so the caller only has to
// stop.
bool write_file(const std::string& path, const zim::bench::ByteVector& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "zim-bench-tables: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The stream is closed before either result is tested, so a short write does not leak it. fclose
  // can fail by itself when the buffered rest cannot be flushed.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "zim-bench-tables: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: zim-bench-tables OUT NAME...\n"
                 "  NAME: small2 (32-bit entry point, version 2.8), small3 (64-bit, 3.3),\n"
                 "        30k: a 3.3 table of 30 KiB, of the small table's structures,\n"
                 "        or a size in MiB with m (1m, 16m, 256m): a 3.3 table of that size,\n"
                 "        of 64-byte structures; with m-long (1m-long) of 4 KiB string sets,\n"
                 "        with m-memory (1m-memory) of 143-byte Memory Devices\n");
    return 2;
  }
  const std::string out = argv[1];
  for (int i = 2; i < argc; ++i) {
    // Sets are built and written one at a time, so an unknown third name ends the run with status
    // 2 after the first two are on disk.
    const auto set = zim::bench::table_set(argv[i]);
    if (set.name.empty()) {
      std::fprintf(stderr, "zim-bench-tables: unknown table set %s\n", argv[i]);
      return 2;
    }
    const std::string dir = out + "/" + set.name;
    // Makes one level only, so OUT must exist beforehand. EEXIST is accepted, which lets a second
    // run replace the files.
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "zim-bench-tables: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
      return 1;
    }
    if (!write_file(dir + "/smbios_entry_point", set.entry_point) || !write_file(dir + "/DMI", set.table)) return 1;
    std::printf("%s %zu\n", set.name.c_str(), set.table.size());
  }
  return 0;
}
