#include "identity/machine_serial.h"

namespace zim {
namespace {

Bytes bytes_of(const std::string& text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

}  // namespace

MachineSerial compute_machine_serial(const HardwareDescriptors& descriptors) {
  Md5 md5;
  md5.update(bytes_of(descriptors.baseboard));
  md5.update(bytes_of(descriptors.system));
  md5.update(bytes_of(descriptors.enclosure));
  return MachineSerial{md5.finish()};
}

HexText format_machine_serial(const MachineSerial& serial) { return hex_text(serial.digest, HexCase::Lower); }

}  // namespace zim
