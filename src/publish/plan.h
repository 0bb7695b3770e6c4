// The publisher's plan: where each output goes, from the command line or from publish.conf.
#pragma once

#include <array>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/tool_error.h"
#include "publish/outputs.h"

namespace zim::publish {

struct Destination {
  bool off = false;
  std::string folder;
  // A folder named by the administrator must exist; a default one is used
  // only where it exists, so that a machine without a reader is no failure.
  bool required = false;
};

// In the order of kOutputs.
using Plan = std::array<Destination, kOutputs.size()>;

// Every output to its default folder, where that exists.
Plan default_plan();

// The command line's KEY=FOLDER words: those outputs alone, to folders that
// must exist; no configuration is read. Fails on an unknown or repeated key
// or a folder that is not an absolute path.
std::expected<Plan, ToolError> plan_from_arguments(std::span<const std::string_view> words);

// publish.conf's text: "KEY = FOLDER" or "KEY = off" lines, blank lines and
// "#" comments, ending in LF or CR LF, with or without a UTF-8 byte-order
// mark first; an output it does not name keeps its default. `path` names
// the file in the errors, with the line.
std::expected<Plan, ToolError> plan_from_config(std::string_view text, std::string_view path);

// Reads publish.conf: the defaults where it or its folder does not exist. It
// decides where root writes, so it must be a regular file owned by root that
// group and others may not write, not reached through a symlink, in a folder
// that passes open_output_folder.
std::expected<Plan, ToolError> read_config_plan(const char* path);

}  // namespace zim::publish
