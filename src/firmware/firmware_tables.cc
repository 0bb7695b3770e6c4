#include "firmware/firmware_tables.h"

#include "firmware/table_file.h"

namespace zim {

std::expected<FirmwareTables, ToolError> load_firmware_tables() {
  EntryPointInfo entry_point;
  {
    auto entry_file = read_table_file(kEntryPointPath);
    if (!entry_file) return std::unexpected(std::move(entry_file.error()));
    auto decoded = decode_entry_point(entry_file->bytes());
    if (!decoded) {
      return std::unexpected(ToolError::message("Unable to find a SMBIOS entry point: " + decoded.error().text()));
    }
    entry_point = *decoded;
  }  // the entry-point bytes are released here
  auto table = read_table_file(kTablePath);
  if (!table) return std::unexpected(std::move(table.error()));
  return FirmwareTables{entry_point, std::move(*table)};
}

}  // namespace zim
