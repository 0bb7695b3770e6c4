#include "publish/atomic_file.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/write_all.h"

namespace zim::publish {
namespace {

std::string joined_path(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Each step of the write; on failure the temporary file goes, with errno kept.
struct TemporaryFile {
  int folder_fd;
  std::string name;
  int fd = -1;

  ~TemporaryFile() {
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    if (!name.empty()) ::unlinkat(folder_fd, name.c_str(), 0);
    errno = saved;
  }
};

// The new file's name: hidden, and with an ending of its own, so that no
// reader takes it for one of its own while it is written (the node exporter
// reads *.prom, Facter *.json, and NFD passes over hidden files), and with 16
// random hexadecimal digits, so that no two runs share one.
constexpr std::size_t kRandomDigits = 16;
constexpr std::string_view kNewEnding = ".new";

std::expected<std::string, int> temporary_name(std::string_view file) {
  unsigned char random[kRandomDigits / 2];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return std::unexpected(errno);
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string name = ".";
  name += file;
  name += '.';
  for (const unsigned char byte : random) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 0xF];
  }
  name += kNewEnding;
  return name;
}

// Whether `entry` is a new file for `file`: this version's ".FILE.<16 hex
// digits>.new", or the fixed ".FILE.new" that earlier versions used.
bool is_temporary_of(std::string_view entry, std::string_view file) {
  if (!entry.starts_with('.') || !entry.substr(1).starts_with(file)) return false;
  std::string_view rest = entry.substr(1 + file.size());
  if (!rest.ends_with(kNewEnding)) return false;
  rest.remove_suffix(kNewEnding.size());
  if (rest.empty()) return true;
  return rest.size() == 1 + kRandomDigits && rest.front() == '.' &&
         rest.substr(1).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Removes the regular new files of `file` that killed runs left. They are
// provably stale: every run makes its new files only while it holds the
// folder's lock, which the caller holds now. Anything else under such a name
// is not ours, and is in nobody's way: it is left.
void remove_stale_temporaries(int folder_fd, std::string_view file) {
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(folder)) {
    struct stat info {};
    if (is_temporary_of(entry->d_name, file) && ::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      ::unlinkat(folder_fd, entry->d_name, 0);
    }
  }
  ::closedir(folder);
}

// Runs into one folder one at a time: the unit, a run by hand and the
// DaemonSet's container (which sees the node's folder through a bind mount,
// the same inode) all lock the folder itself, so no lock file is needed, and
// the lock goes with the folder's descriptor, however the run ends. The last
// run to take the lock writes last, and its file stands.
std::expected<void, ToolError> lock_folder(const OutputFolder& folder) {
  int locked = 0;
  while ((locked = ::flock(folder.fd(), LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) return std::unexpected(ToolError::io("Can't lock the folder " + folder.path(), errno));
  return {};
}

// What stands in a file's place, for the refusal.
std::string_view kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return "a symlink";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a special file";
}

// Refuses anything but a regular file or nothing at folder/name.
std::expected<void, ToolError> check_regular_or_absent(const OutputFolder& folder, const std::string& file,
                                                       const std::string& path) {
  struct stat old {};
  if (::fstatat(folder.fd(), file.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(old.st_mode)) {
    return std::unexpected(
        ToolError::message("Refused " + path + ": " + std::string(kind_of(old.st_mode)) + ", not a regular file; left as it is"));
  }
  return {};
}

}  // namespace

OutputFolder::~OutputFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<OutputFolder, FolderError> open_output_folder(std::string_view path) {
  const std::string folder(path);
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string_view rest = path.substr(1);
  bool symlink = false;
  while (fd >= 0 && !rest.empty()) {
    const auto end = rest.find('/');
    const std::string part(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    // A symlink fails O_NOFOLLOW with ELOOP, or O_DIRECTORY first with ENOTDIR.
    struct stat info {};
    symlink = next < 0 && (saved == ELOOP || saved == ENOTDIR) &&
              ::fstatat(fd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
    ::close(fd);
    errno = saved;
    fd = next;
  }
  if (symlink) {
    return std::unexpected(FolderError{false, ToolError::message("Refused " + folder + ": a symlink in its path")});
  }
  if (fd < 0) {
    const int error = errno;
    return std::unexpected(FolderError{error == ENOENT, ToolError::io("Can't open the folder " + folder, error)});
  }
  OutputFolder opened(fd, folder);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return std::unexpected(FolderError{false, ToolError::io("Can't open the folder " + folder, errno)});
  }
  if (info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected(
        FolderError{false, ToolError::message("Refused " + folder + ": not owned by root, or group or others may write it")});
  }
  return opened;
}

std::expected<void, ToolError> replace_file(const OutputFolder& folder, std::string_view name, std::string_view text) {
  const std::string path = joined_path(folder.path(), name);
  const auto failed = [&path](int error) { return std::unexpected(ToolError::io("Can't write " + path, error)); };
  const std::string file(name);

  if (auto locked = lock_folder(folder); !locked) return locked;
  if (auto checked = check_regular_or_absent(folder, file, path); !checked) return checked;
  remove_stale_temporaries(folder.fd(), name);

  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  TemporaryFile temporary{folder.fd(), {}};
  // A name already taken is another run's (or anything at all) and is left;
  // another draw of 64 random bits finds a free one.
  for (int attempt = 0; attempt < 8 && temporary.fd < 0; ++attempt) {
    auto drawn = temporary_name(name);
    if (!drawn) return failed(drawn.error());
    temporary.fd = ::openat(folder.fd(), drawn->c_str(), kCreate, 0644);
    if (temporary.fd >= 0) {
      temporary.name = std::move(*drawn);
    } else if (errno != EEXIST) {
      return failed(errno);
    }
  }
  if (temporary.fd < 0) return failed(EEXIST);
  // The umask plays no part: every reader may read the file.
  if (::fchmod(temporary.fd, 0644) != 0) return failed(errno);
  if (const auto written = write_all(temporary.fd, text); !written) return failed(written.error());
  if (::fsync(temporary.fd) != 0) return failed(errno);
  if (::close(temporary.fd) != 0) {
    temporary.fd = -1;
    return failed(errno);
  }
  temporary.fd = -1;
  if (::renameat(folder.fd(), temporary.name.c_str(), folder.fd(), file.c_str()) != 0) return failed(errno);
  temporary.name.clear();
  // The rename itself on disk: after a crash the folder holds the new file.
  if (::fsync(folder.fd()) != 0) return failed(errno);
  return {};
}

std::expected<void, ToolError> remove_file(const OutputFolder& folder, std::string_view name) {
  const std::string path = joined_path(folder.path(), name);
  const std::string file(name);
  if (auto locked = lock_folder(folder); !locked) return locked;
  if (auto checked = check_regular_or_absent(folder, file, path); !checked) return checked;
  remove_stale_temporaries(folder.fd(), name);
  if (::unlinkat(folder.fd(), file.c_str(), 0) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(ToolError::io("Can't remove " + path, errno));
  }
  // The removal on disk: after a crash the file stays gone.
  if (::fsync(folder.fd()) != 0) return std::unexpected(ToolError::io("Can't remove " + path, errno));
  return {};
}

void make_runtime_folder(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string parent(path.substr(0, slash));
  const std::string folder(path.substr(slash + 1));
  const int run = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (run < 0) return;
  // The umask plays no part: every reader may enter it.
  if (::mkdirat(run, folder.c_str(), 0755) == 0) {
    if (const int made = ::openat(run, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); made >= 0) {
      ::fchmod(made, 0755);
      ::close(made);
    }
  }
  ::close(run);
}

}  // namespace zim::publish
