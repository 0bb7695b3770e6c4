#include "identity/cpu_count.h"

#include <charconv>
#include <sys/sysinfo.h>

namespace zim {

std::uint32_t logical_cpu_count() { return static_cast<std::uint32_t>(::get_nprocs()); }

std::string_view logical_cpu_count_text(std::array<char, 10>& digits) {
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), logical_cpu_count()).ptr;
  return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

}  // namespace zim
