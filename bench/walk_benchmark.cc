// Google Benchmark of the structure walk and of the serial and UUID derivations over generated tables.
//
// usage: zim-bench-walk [--tables=NAME,NAME...] [--once] [benchmark flags]
// The tables are built in memory by the same generator as zim-bench-tables
// (default: small3,1m,16m,256m,16m-long,256m-long). --once runs every benchmark for one
// iteration, to show that it still works.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/entry_point.h"
#include "firmware/structure_walk.h"
#include "identity/hardware_descriptors.h"
#include "identity/machine_serial.h"
#include "identity/system_uuid.h"
#include "table_synth.h"

namespace {

// Owns the bytes that a benchmark reads, next to the entry point decoded from them once, so that
// decoding is not timed.
struct LoadedTable {
  zim::bench::TableSet set;
  zim::EntryPointInfo entry_point;
};

// A view, not a copy: it is valid while t lives and its table is unchanged.
zim::Bytes table_of(const LoadedTable& t) { return {t.set.table.data(), t.set.table.size()}; }

void walk_table(benchmark::State& state, const LoadedTable* t) {
  std::size_t structures = 0;
  for (auto _ : state) {
    // A walk carries its position, so each iteration starts a new one.
    zim::StructureWalk walk = zim::start_walk(table_of(*t), t->entry_point);
    while (true) {
      const zim::WalkStep step = zim::next_structure(walk);
      // The End step is not counted; a step of any other kind is.
      if (step.kind == zim::WalkStep::Kind::End) break;
      benchmark::DoNotOptimize(step);
      ++structures;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t->set.table.size()));
  // The count has added up over all iterations, so the division gives the structures of one walk.
  state.counters["structures"] = static_cast<double>(structures) / static_cast<double>(state.iterations());
}

void derive_serial(benchmark::State& state, const LoadedTable* t) {
  for (auto _ : state) {
    auto descriptors = zim::read_hardware_descriptors(t->entry_point, table_of(*t));
    if (!descriptors) {
      state.SkipWithError("no serial in the table");
      // Google Benchmark requires this break: SkipWithError does not itself leave a range-based
      // loop.
      break;
    }
    auto serial = zim::format_machine_serial(zim::compute_machine_serial(*descriptors));
    benchmark::DoNotOptimize(serial);
  }
  // The rate is based on the whole table size, however much of it the derivation reads.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t->set.table.size()));
}

void derive_uuid(benchmark::State& state, const LoadedTable* t) {
  for (auto _ : state) {
    auto uuid = zim::single_system_uuid(zim::collect_system_uuids(t->entry_point, table_of(*t)));
    if (!uuid) {
      state.SkipWithError("no single UUID in the table");
      break;
    }
    benchmark::DoNotOptimize(uuid);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t->set.table.size()));
}

// An empty list gives no names and a trailing comma adds none, but "a,,b" yields an empty name in
// the middle, which main then rejects as unknown.
std::vector<std::string> split_commas(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    const auto comma = list.find(',');
    names.emplace_back(list.substr(0, comma));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tables = "small3,1m,16m,256m,16m-long,256m-long";
  bool once = false;
  // Our own flags are taken out before Google Benchmark sees the rest.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--tables=")) {
      tables = std::string{arg.substr(9)};
    } else if (arg == "--once") {
      once = true;
    } else {
      // Compacts argv in place. kept starts at 1 to preserve the program name and never passes i,
      // so no unread argument is overwritten.
      argv[kept++] = argv[i];
    }
  }
  argc = kept;

  std::vector<LoadedTable> loaded;
  for (const auto& name : split_commas(tables)) {
    auto set = zim::bench::table_set(name);
    if (set.name.empty()) {
      std::fprintf(stderr, "zim-bench-walk: unknown table set %s\n", name.c_str());
      return 2;
    }
    // Decoding the generated bytes, rather than filling in the fields by hand, gives the
    // benchmarks the same input as a real reader.
    auto entry_point = zim::decode_entry_point({set.entry_point.data(), set.entry_point.size()});
    if (!entry_point) {
      std::fprintf(stderr, "zim-bench-walk: %s: %s\n", name.c_str(), entry_point.error().text().c_str());
      return 1;
    }
    loaded.push_back({std::move(set), *entry_point});
  }
  // Registered after all tables are loaded: the vector no longer moves.
  for (const auto& t : loaded) {
    for (auto [label, function] : {std::pair{"walk", &walk_table}, std::pair{"serial", &derive_serial},
                                   std::pair{"uuid", &derive_uuid}}) {
      // Registers a pointer into the vector, which must stay alive and unchanged until the
      // benchmarks have run. Names look like "walk/16m", so a filter can choose by function or by
      // table.
      auto* registered = benchmark::RegisterBenchmark((std::string{label} + "/" + t.set.name).c_str(), function, &t);
      registered->Unit(benchmark::kMicrosecond);
      if (once) registered->Iterations(1);
    }
  }
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so whatever is left is a mistake and ends the
  // program before anything is timed.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
