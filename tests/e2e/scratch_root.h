// A scratch root for the publisher's end-to-end tests: a tmpfs with the tables at the real paths and the readers' folders, the programs run chrooted into it.
#pragma once

#include <expected>
#include <string>
#include <sys/types.h>
#include <vector>

#include "e2e/run_tool.h"

namespace zim::test {

// The user-mode emulator of a cross build (tests/CMakeLists.txt), or empty.
const std::string& emulator();

// Puts the test process into a private mount namespace of its own (through
// a user namespace when not root), once; false, with the reason, where none
// can be made.
bool enter_private_namespace(std::string& why);

// A tmpfs (mode 0755, root's) on a fresh folder under /tmp, seen by this
// process alone, with the host's /usr, /proc and /dev/null bound into it so
// that a dynamically linked program (the sanitizer build) and Python run
// there too. The built programs are copied into /zim. Paths
// given to its methods are inside it, absolute ("/run/zim-serial").
class ScratchRoot {
 public:
  ScratchRoot();
  ~ScratchRoot();
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  const std::string& top() const { return top_; }
  std::string host_path(const std::string& path) const { return top_ + path; }

  // mkdir -p, each new folder with the mode.
  void make_folders(const std::string& path, mode_t mode = 0755);
  void write_file(const std::string& path, const std::string& text, mode_t mode = 0644);
  // The file's bytes, or "<absent>".
  std::string read_file(const std::string& path) const;
  // The names in a folder, sorted.
  std::vector<std::string> list(const std::string& path) const;
  void symlink(const std::string& target, const std::string& path);
  // A tmpfs of its own on the folder (made if needed), with mount options.
  void mount_tmpfs(const std::string& path, const std::string& options);
  void remount_read_only(const std::string& path);
  // A folder of the host (another root's host_path, say) bound on the path.
  void bind(const std::string& host_folder, const std::string& path);
  // The table files, or a folder in the place of one that is_directory.
  void place_tables(const Tables& tables);

  // Runs one of the built programs (ZIM_SERIAL_BINARY or
  // ZIM_SERIAL_PUBLISH_BINARY), chrooted here, its standard output set up
  // as given.
  std::expected<RunResult, RunError> run(const std::string& binary, const std::vector<std::string>& args,
                                         Stream out = Stream::Capture);
  // Runs a command chrooted here: its program's path is inside.
  std::expected<RunResult, RunError> run_command(const std::vector<std::string>& command, Stream out = Stream::Capture);

 private:
  std::string top_;
  std::vector<std::string> mounts_;
};

}  // namespace zim::test
