// The driver: one run from parsed options to exit status, with the output modes.
#pragma once

#include "cli/options.h"

namespace zim {

// Runs the mode the options ask for and returns the exit status: 0 after
// success, 1 after a ToolError (reported on standard error).
int run(const Options& options);

}  // namespace zim
