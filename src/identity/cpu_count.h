// The logical CPU count of the --cpus mode and of the report's PROC line.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zim {

// The C library's get_nprocs(), unchanged. Cannot fail.
std::uint32_t logical_cpu_count();

// The count in decimal, the digits written to `digits`: the text of -c and
// of the report's PROC line.
std::string_view logical_cpu_count_text(std::array<char, 10>& digits);

}  // namespace zim
