// Bytes written as hexadecimal digits, two per byte, high nibble first.
#pragma once

#include <string>

#include "base/bytes.h"

namespace zim {

enum class HexCase { Lower, Upper };

std::string hex_text(Bytes bytes, HexCase letter_case);

}  // namespace zim
