// Invariant checks in the fuzz targets: a broken invariant is reported and aborts, which libFuzzer records as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zim::fuzz {

[[noreturn]] inline void invariant_broken(const char* condition, const char* file, int line, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s%s%s\n", file, line, condition, detail.empty() ? "" : ": ",
               detail.c_str());
  std::abort();
}

}  // namespace zim::fuzz

// FUZZ_CHECK(condition) or FUZZ_CHECK(condition, detail text).
#define FUZZ_CHECK(condition, ...)                                                              \
  do {                                                                                          \
    if (!(condition)) ::zim::fuzz::invariant_broken(#condition, __FILE__, __LINE__, std::string{__VA_ARGS__}); \
  } while (0)
