// The text of an operating-system error number, as error reports and log notices show it.
#pragma once

#include <string>

namespace zim {

// "Permission denied (os error 13)": the C library's description of the number.
std::string os_error_text(int os_error);

}  // namespace zim
