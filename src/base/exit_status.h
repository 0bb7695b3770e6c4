// The exit statuses that more than one part of the program ends a run with.
#pragma once

namespace zim {

// Standard output, or standard error after a failed log record, could not
// be written: the run ends at once with this status.
inline constexpr int kOutputFailedStatus = 101;

}  // namespace zim
