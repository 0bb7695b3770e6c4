// The logical CPU count of the --cpus mode and of the report's PROC line.
#pragma once

#include <cstdint>

namespace zim {

// The C library's get_nprocs(), unchanged. Cannot fail.
std::uint32_t logical_cpu_count();

}  // namespace zim
