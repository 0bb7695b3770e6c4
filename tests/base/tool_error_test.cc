/*
 * Checks the text render_error_report makes of a ToolError, compared as whole strings: a first
 * line after "Error: ", then for an I/O error a blank line, "Caused by:" and the cause, indented
 * by four spaces.
 */
#include "base/tool_error.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace zim {
namespace {

TEST(ErrorReport, MessageIsOneLine) {
  EXPECT_EQ(render_error_report(ToolError::message("DMI: missing base board")), "Error: DMI: missing base board\n");
}

// The cause's words come from strerror, as they depend on the C library, while the number is
// written out: EACCES is 13 on Linux.
TEST(ErrorReport, IoErrorShowsItsCauseWithTheErrorNumber) {
  const ToolError error = ToolError::io("Can't open /sys/firmware/dmi/tables/smbios_entry_point", EACCES);
  EXPECT_EQ(render_error_report(error),
            "Error: Can't open /sys/firmware/dmi/tables/smbios_entry_point\n\nCaused by:\n    " +
                std::string(std::strerror(EACCES)) + " (os error 13)\n");
}

TEST(ErrorReport, IoErrorWithoutNumberAndEveryCauseLineIndented) {
  EXPECT_EQ(render_error_report(ToolError::io_described("Unable to read /x", "out of memory")),
            "Error: Unable to read /x\n\nCaused by:\n    out of memory\n");
  EXPECT_EQ(render_error_report(ToolError::io_described("Unable to read /x", "first\nsecond")),
            "Error: Unable to read /x\n\nCaused by:\n    first\n    second\n");
}

}  // namespace
}  // namespace zim
