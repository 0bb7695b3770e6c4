/*
 * Hashes the three serials into one digest and renders it as hexadecimal text.
 */
#include "identity/machine_serial.h"

namespace zim {

MachineSerial compute_machine_serial(const HardwareDescriptors& descriptors) {
  // Reordering these updates would change the serial.
  Md5 md5;
  md5.update(descriptors.baseboard());
  md5.update(descriptors.system());
  md5.update(descriptors.enclosure());
  return MachineSerial{md5.finish()};
}

HexText format_machine_serial(const MachineSerial& serial) { return hex_text(serial.digest, HexCase::Lower); }

}  // namespace zim
