// The driver: one run from parsed options to exit status, with the output modes.
#pragma once

#include <expected>

#include "base/tool_error.h"
#include "cli/options.h"
#include "firmware/firmware_tables.h"

namespace zim {

// The one mode a run prints.
enum class Mode { Version, Report, Uuid, Cpus, Serial };

// The first mode whose switch is set, in this order: version, report, uuid,
// cpus; else the serial. verbose plays no part.
Mode choose_mode(const Options& options);

// Writes the lines of the mode on standard output, each the moment it is
// complete, from the loaded tables; not for Version, whose line run writes
// before any table is loaded. The report's hid line is empty where the
// serial cannot be derived, and that error is dropped.
std::expected<void, ToolError> run_mode(Mode mode, const FirmwareTables& tables);

// Runs the mode the options ask for and returns the exit status: 0 after
// success, 1 after a ToolError (reported on standard error).
int run(const Options& options);

}  // namespace zim
