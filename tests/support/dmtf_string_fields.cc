#include "support/dmtf_string_fields.h"

namespace zim::test {

const std::vector<StringField>& dmtf_string_fields() {
  static const std::vector<StringField> fields{
      // BIOS Information (type 0).
      {0, "Vendor", 0x04, {2, 0}},
      {0, "BIOS Version", 0x05, {2, 0}},
      {0, "BIOS Release Date", 0x08, {2, 0}},
      // System Information (type 1).
      {1, "Manufacturer", 0x04, {2, 0}},
      {1, "Product Name", 0x05, {2, 0}},
      {1, "Version", 0x06, {2, 0}},
      {1, "Serial Number", 0x07, {2, 0}},
      {1, "SKU Number", 0x19, {2, 4}},
      {1, "Family", 0x1A, {2, 4}},
      // Baseboard (or Module) Information (type 2): the standard gives its
      // fields no version; which are there follows from the length.
      {2, "Manufacturer", 0x04, {2, 0}},
      {2, "Product", 0x05, {2, 0}},
      {2, "Version", 0x06, {2, 0}},
      {2, "Serial Number", 0x07, {2, 0}},
      {2, "Asset Tag", 0x08, {2, 0}},
      {2, "Location in Chassis", 0x0A, {2, 0}},
      // System Enclosure or Chassis (type 3).
      {3, "Manufacturer", 0x04, {2, 0}},
      {3, "Version", 0x06, {2, 0}},
      {3, "Serial Number", 0x07, {2, 0}},
      {3, "Asset Tag Number", 0x08, {2, 0}},
      {3, "SKU Number", kEnclosureSkuTabledAt, {2, 7}},
      // Processor Information (type 4).
      {4, "Socket Designation", 0x04, {2, 0}},
      {4, "Processor Manufacturer", 0x07, {2, 0}},
      {4, "Processor Version", 0x10, {2, 0}},
      {4, "Serial Number", 0x20, {2, 3}},
      {4, "Asset Tag", 0x21, {2, 3}},
      {4, "Part Number", 0x22, {2, 3}},
      // Cache Information (type 7).
      {7, "Socket Designation", 0x04, {2, 0}},
      // Memory Device (type 17), which came with 2.1.
      {17, "Device Locator", 0x10, {2, 1}},
      {17, "Bank Locator", 0x11, {2, 1}},
      {17, "Manufacturer", 0x17, {2, 3}},
      {17, "Serial Number", 0x18, {2, 3}},
      {17, "Asset Tag", 0x19, {2, 3}},
      {17, "Part Number", 0x1A, {2, 3}},
      {17, "Firmware Version", 0x2B, {3, 2}},
  };
  return fields;
}

std::size_t byte_at(Bytes formatted, std::size_t offset) {
  return offset >= 4 && offset - 4 < formatted.size() ? formatted[offset - 4] : 0;
}

std::size_t enclosure_sku_offset(Bytes formatted) {
  return kEnclosureSkuTabledAt + byte_at(formatted, 0x13) * byte_at(formatted, 0x14);
}

}  // namespace zim::test
