// StructureTypes: a set of SMBIOS structure types, one flag a type.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace zim {

// A flag a type, read when walk_actions makes a walk's action bytes, most
// often at compile time.
struct StructureTypes {
  std::array<bool, 256> has{};

  static constexpr StructureTypes all() {
    StructureTypes set;
    set.has.fill(true);
    return set;
  }
  static constexpr StructureTypes of(std::initializer_list<std::uint8_t> types) {
    StructureTypes set;
    for (const std::uint8_t type : types) set.has[type] = true;
    return set;
  }
  constexpr bool contains(std::uint8_t type) const { return has[type]; }
};

}  // namespace zim
