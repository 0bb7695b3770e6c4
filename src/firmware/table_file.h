// Reading one firmware table file whole into a ByteBuffer.
#pragma once

#include <expected>

#include "base/tool_error.h"
#include "firmware/byte_buffer.h"

namespace zim {

// Opens path read-only with close-on-exec, reads it to its end and closes it.
// Errors: "Can't open <path>" or "Unable to read <path>" with the cause. On
// success logs "Read N bytes from <path>" at Debug level.
std::expected<ByteBuffer, ToolError> read_table_file(const char* path);

}  // namespace zim
