/*
 * Passes on the C library's processor count as an unsigned value.
 */
#include "identity/cpu_count.h"

#include <sys/sysinfo.h>

namespace zim {

std::uint32_t logical_cpu_count() { return static_cast<std::uint32_t>(::get_nprocs()); }

}  // namespace zim
