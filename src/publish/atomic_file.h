// Output folders opened without following symlinks, and files replaced in them atomically.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/tool_error.h"

namespace zim::publish {

// An open output folder; closed with the value.
class OutputFolder {
 public:
  OutputFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  OutputFolder(OutputFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  OutputFolder& operator=(OutputFolder&&) = delete;
  ~OutputFolder();

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

struct FolderError {
  bool missing = false;  // the folder, or a folder above it, is not there
  ToolError error;
};

// Opens an absolute path one component at a time from "/", following no
// symlink on the way (a symlink anywhere in it is refused). The folder itself
// must be owned by root and not writable by group or others, since root's
// files go into it.
std::expected<OutputFolder, FolderError> open_output_folder(std::string_view path);

// Replaces folder/name by a file of mode 0644 holding text: a new file beside
// it (created exclusively, never through a symlink), written, synced, renamed
// over the old one, and the folder synced. A reader sees the old file or the
// new one, never a part; on failure the new file is removed and the old one
// stays whole. A symlink or anything but a regular file in name's place is
// refused, named, and left as it is. The error names folder/name.
std::expected<void, ToolError> replace_file(const OutputFolder& folder, std::string_view name, std::string_view text);

// Removes folder/name where it is a regular file; nothing there is no
// failure. A symlink or
// anything but a regular file in name's place is refused, named, and left as
// it is.
std::expected<void, ToolError> remove_file(const OutputFolder& folder, std::string_view name);

}  // namespace zim::publish
