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
// it under a name of this run's own (created exclusively, never through a
// symlink), written, synced, renamed over the old one, and the folder synced.
// A reader sees the old file or the new one, never a part; on failure the new
// file is removed and the old one stays whole. A symlink or anything but a
// regular file in name's place is refused and left as it is. It first takes
// the folder's lock, held until the folder is closed, so that runs into one
// folder take turns; the new files that killed runs left beside name are then
// removed. The error names folder/name, or what stands in its way.
std::expected<void, ToolError> replace_file(const OutputFolder& folder, std::string_view name, std::string_view text);

// Removes folder/name, and the new files that killed runs left beside it,
// where they are regular files, under the folder's lock as replace_file;
// nothing there is no failure. A symlink or anything but a regular file in
// name's place is refused, named, and left as it is.
std::expected<void, ToolError> remove_file(const OutputFolder& folder, std::string_view name);

// Makes the publisher's own folder, "/run/NAME" (root's, mode 0755), where
// /run is there and it is not, as systemd's RuntimeDirectory= does for the
// unit, so that a run by hand publishes the report and identity too.
// Whatever goes wrong is left to open_output_folder to find and report.
void make_runtime_folder(std::string_view path);

}  // namespace zim::publish
