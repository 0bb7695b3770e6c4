// SmbiosVersion: the SMBIOS version a table's entry point states, major.minor, and their order.
#pragma once

#include <compare>
#include <cstdint>

namespace zim {

// Ordered major first, then minor, as the DMTF standard numbers its
// releases: 2.10 follows 2.9, and 3.0 follows both.
struct SmbiosVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;

  friend constexpr auto operator<=>(const SmbiosVersion&, const SmbiosVersion&) = default;
};

}  // namespace zim
