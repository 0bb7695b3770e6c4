// SystemUuid: the UUID of the System Information structure, collected from the table, and its uppercase text form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "base/bytes.h"
#include "base/tool_error.h"
#include "firmware/entry_point.h"
#include "identity/hex_text.h"

namespace zim {

// The 16 bytes at 08h-17h in stored order: nothing swapped.
struct SystemUuid {
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const SystemUuid&, const SystemUuid&) = default;
};

// UUIDs in table order, equal ones kept apart. The first lives in the value
// itself, since a sound table has one, and the others on the heap: no heap
// block for a sound table (bench/README.md).
class SystemUuidList {
 public:
  void push_back(const SystemUuid& uuid) {
    if (size_++ == 0) {
      first_ = uuid;
    } else {
      rest_.push_back(uuid);
    }
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Element i, for i below size().
  const SystemUuid& operator[](std::size_t i) const { return i == 0 ? first_ : rest_[i - 1]; }

 private:
  std::size_t size_ = 0;
  SystemUuid first_;
  std::vector<SystemUuid> rest_;
};

// Every System Information UUID in table order. Walk errors are passed over;
// a framing error ends the walk. Cannot fail.
SystemUuidList collect_system_uuids(const EntryPointInfo& entry_point, Bytes table);

// The only element, or "DMI contains no system-uuid" /
// "DMI contains multiple system-uuid's".
std::expected<SystemUuid, ToolError> single_system_uuid(SystemUuidList&& uuids);

// 32 uppercase hexadecimal digits, no hyphens.
HexText format_system_uuid(const SystemUuid& uuid);

}  // namespace zim
