#include "cli/version.h"

// Defined in the file that the build generates from the checkout's commit.
extern const char zim_build_revision[];

namespace zim {

std::string version_line() {
  std::string line = "zim-serial " ZIM_SERIAL_VERSION " ";
  line += zim_build_revision;
  line += '\n';
  return line;
}

}  // namespace zim
