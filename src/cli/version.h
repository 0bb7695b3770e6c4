// The version line: tool name, version and the source revision fixed at build time.
#pragma once

#include <string>

namespace zim {

// "zim-serial 1.5.3 <40 hex digits>\n"
std::string version_line();

}  // namespace zim
