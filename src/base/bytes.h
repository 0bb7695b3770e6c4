// Bytes: a read-only view of bytes, the currency of every layer that handles table data.
#pragma once

#include <cstdint>
#include <span>

namespace zim {

using Bytes = std::span<const std::uint8_t>;

}  // namespace zim
