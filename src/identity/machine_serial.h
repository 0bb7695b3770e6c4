// MachineSerial: the MD5 digest of the three hardware descriptors, and its lowercase text form.
#pragma once

#include "identity/hardware_descriptors.h"
#include "identity/hex_text.h"
#include "identity/md5.h"

namespace zim {

struct MachineSerial {
  Md5Digest digest{};
};

// MD5 over baseboard, system and enclosure laid end to end, nothing between.
MachineSerial compute_machine_serial(const HardwareDescriptors& descriptors);

// 32 lowercase hexadecimal digits.
HexText format_machine_serial(const MachineSerial& serial);

}  // namespace zim
