// StructureView: one SMBIOS structure framed by a walk, a view into the table bytes.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "firmware/smbios_version.h"

namespace zim {

// A firmware text: the bytes as stored in the string set, a view into the
// table bytes. Never checked, converted or trimmed.
using Text = Bytes;

// One framed structure. A view that a walk yields has had its string
// references checked (string_references.h).
struct StructureView {
  std::uint8_t type = 0;
  std::uint16_t handle = 0;
  SmbiosVersion version;  // the table's, from its entry point
  // The formatted area after the 4-byte header: SMBIOS offset k is index k - 4.
  Bytes formatted;
  // From the end of the formatted area through the two terminating zeros.
  Bytes strings;
};

}  // namespace zim
