/*
 * Builds a small root file system on a tmpfs under /tmp and runs the built programs inside it
 * through chroot. Methods take paths as seen inside the root and pass them through host_path()
 * before touching the disk. The process needs the right to mount, which enter_private_namespace()
 * obtains, before a ScratchRoot is constructed. Each successful mount is recorded in mounts_, from
 * which the destructor takes the root apart.
 */
#include "e2e/scratch_root.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zim::test {
namespace {

// Reads errno, so it has to follow the failed call directly.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

const std::string& emulator() {
#ifdef ZIM_SERIAL_EMULATOR
  static const std::string path = ZIM_SERIAL_EMULATOR;
#else
  static const std::string path;
#endif
  return path;
}

// Tries once per process and repeats that first answer on later calls, since another unshare would
// nest a further namespace. After a success `why` is empty.
bool enter_private_namespace(std::string& why) {
  static int entered = -1;
  static std::string reason;
  if (entered < 0) {
    entered = 0;
    if (const char* failed = enter_private_mount_namespace()) reason = std::string(failed) + ": " + std::strerror(errno);
    if (reason.empty()) entered = 1;
  }
  why = reason;
  return entered == 1;
}

ScratchRoot::ScratchRoot() {
  char name[] = "/tmp/zim-publish-XXXXXX";
  if (::mkdtemp(name) == nullptr) fail("mkdtemp");
  top_ = name;
  if (::mount("zim-scratch", top_.c_str(), "tmpfs", 0, "mode=0755") != 0) fail("mount tmpfs on " + top_);
  mounts_.push_back(top_);
  // /usr for the dynamic loader and libraries, reached through the merged
  // /usr's links; /proc, which the sanitizers read.
  for (const char* folder : {"/usr", "/proc"}) {
    make_folders(folder);
    // MS_REC brings along the mounts below the folder; in a user namespace the kernel refuses a
    // plain bind that would uncover what they hide.
    if (::mount(folder, host_path(folder).c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) fail(std::string("bind ") + folder);
    mounts_.push_back(host_path(folder));
  }
  for (const char* link : {"bin", "lib", "lib64"}) {
    const std::string target = std::string("usr/") + link;
    // The target is relative, so /bin leads to usr/bin of this root both before and after the
    // chroot. Folders the host lacks get no link.
    if (std::filesystem::exists("/" + target) && ::symlink(target.c_str(), host_path(std::string("/") + link).c_str()) != 0) {
      fail(std::string("symlink /") + link);
    }
  }
  make_folders("/dev");
  // A bind mount of a file needs an existing file to cover; this empty one is hidden by the
  // device.
  write_file("/dev/null", "");
  if (::mount("/dev/null", host_path("/dev/null").c_str(), nullptr, MS_BIND, nullptr) != 0) fail("bind /dev/null");
  mounts_.push_back(host_path("/dev/null"));
  make_folders("/sys/firmware/dmi/tables");
  make_folders("/zim");
  for (const std::string binary : {ZIM_SERIAL_BINARY, ZIM_SERIAL_PUBLISH_BINARY}) {
    const std::string to = host_path("/zim/" + std::filesystem::path(binary).filename().string());
    std::filesystem::copy_file(binary, to);
    ::chmod(to.c_str(), 0755);
  }
}

// A mount inside another has the longer path, so sorting by falling length puts top_/usr ahead of
// top_. MNT_DETACH unhooks a mount even while it is in use. The final rmdir removes nothing but an
// empty folder, so it cannot delete files of a bound host folder.
ScratchRoot::~ScratchRoot() {
  // The submounts first, then the root's tmpfs; the folder under /tmp goes last.
  std::sort(mounts_.begin(), mounts_.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& mount : mounts_) ::umount2(mount.c_str(), MNT_DETACH);
  ::rmdir(top_.c_str());
}

// Works like mkdir -p: "/sys/firmware" makes /sys, then /sys/firmware. Every folder created on the
// way gets `mode`, by chmod because mkdir applies the umask, while a folder that already exists
// keeps its own.
void ScratchRoot::make_folders(const std::string& path, mode_t mode) {
  std::string partial;
  std::stringstream parts(path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    partial += "/" + part;
    const std::string full = host_path(partial);
    if (::mkdir(full.c_str(), mode) == 0) {
      ::chmod(full.c_str(), mode);
    } else if (errno != EEXIST) {
      fail("mkdir " + full);
    }
  }
}

void ScratchRoot::write_file(const std::string& path, const std::string& text, mode_t mode) {
  const std::string full = host_path(path);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // Checked after close(), so that an error in flushing the last bytes counts too. The mode is set
  // last, which lets a new file end up read-only.
  if (!out || ::chmod(full.c_str(), mode) != 0) fail("write " + full);
}

std::string ScratchRoot::read_file(const std::string& path) const {
  std::ifstream in(host_path(path), std::ios::binary);
  // The marker lets a test tell a file that cannot be opened from an empty one, which gives "".
  if (!in) return "<absent>";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ScratchRoot::list(const std::string& path) const {
  std::vector<std::string> names;
  std::error_code error;
  // With `error` passed, a folder that cannot be opened yields an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(host_path(path), error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The target is stored as given: an absolute one means a path in this root to a chrooted program,
// but a path of the host to code outside.
void ScratchRoot::symlink(const std::string& target, const std::string& path) {
  if (::symlink(target.c_str(), host_path(path).c_str()) != 0) fail("symlink " + path);
}

void ScratchRoot::mount_tmpfs(const std::string& path, const std::string& options) {
  make_folders(path);
  if (::mount("zim-scratch", host_path(path).c_str(), "tmpfs", 0, options.c_str()) != 0) fail("mount tmpfs on " + path);
  mounts_.push_back(host_path(path));
}

// The path must already be a mount point. Without MS_BIND the flag applies to the whole file
// system, not to this one mount, so it suits a tmpfs from mount_tmpfs() rather than a folder from
// bind().
void ScratchRoot::remount_read_only(const std::string& path) {
  if (::mount(nullptr, host_path(path).c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    fail("remount read-only " + path);
  }
}

// Writes below `path` land in the host's folder. Mounts beneath that folder do not come along, as
// MS_REC is not given.
void ScratchRoot::bind(const std::string& host_folder, const std::string& path) {
  make_folders(path);
  if (::mount(host_folder.c_str(), host_path(path).c_str(), nullptr, MS_BIND, nullptr) != 0) fail("bind on " + path);
  mounts_.push_back(host_path(path));
}

void ScratchRoot::place_tables(const Tables& tables) {
  const auto place = [this](const char* name, const std::optional<TableFile>& file) {
    // An absent file is left alone, so one placed by an earlier call stays.
    if (!file) return;
    if (file->is_directory) {
      make_folders(std::string("/sys/firmware/dmi/tables/") + name, file->mode);
      return;
    }
    write_file(std::string("/sys/firmware/dmi/tables/") + name, std::string(file->bytes.begin(), file->bytes.end()),
               file->mode);
  };
  place("smbios_entry_point", tables.entry_point);
  place("DMI", tables.table);
}

// Only the file name of `binary` counts, because the constructor copied the programs into /zim
// under their own names.
std::expected<RunResult, RunError> ScratchRoot::run(const std::string& binary, const std::vector<std::string>& args,
                                                    Stream out) {
  const std::string name = std::filesystem::path(binary).filename().string();
  std::vector<std::string> command{"/zim/" + name};
  // A tool of another architecture runs under the emulator (in the bound
  // /usr), which sets its argv[0].
  if (!emulator().empty()) command = {emulator(), "-0", name, "/zim/" + name};
  command.insert(command.end(), args.begin(), args.end());
  return run_command(command, out);
}

std::expected<RunResult, RunError> ScratchRoot::run_command(const std::vector<std::string>& command, Stream out) {
  // chroot(8) as the program run_tool starts, with the harness's streams,
  // deadline and status.
  RunSpec spec;
  spec.program = "/usr/sbin/chroot";
  spec.argv0 = "chroot";
  spec.args = {top_};
  spec.args.insert(spec.args.end(), command.begin(), command.end());
  spec.out = out;
  // The empty Tables matter: run_tool() covers the host's /sys/firmware in the child's own
  // namespace, while the chrooted program sees the tables placed under top_. chroot execs the
  // command, so the status is the command's own.
  return run_tool(Tables{}, spec);
}

}  // namespace zim::test
