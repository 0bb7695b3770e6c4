#include "publish/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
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

  if (auto checked = check_regular_or_absent(folder, file, path); !checked) return checked;

  // Hidden, and with an ending of its own, so that no reader takes the new
  // file for one of its own while it is written: the node exporter reads
  // *.prom, Facter *.json, and NFD passes over hidden files.
  TemporaryFile temporary{folder.fd(), "." + file + ".new"};
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  temporary.fd = ::openat(folder.fd(), temporary.name.c_str(), kCreate, 0644);
  if (temporary.fd < 0 && errno == EEXIST) {
    // Left by a run that was killed: only root may write the folder, so it
    // is ours to remove.
    ::unlinkat(folder.fd(), temporary.name.c_str(), 0);
    temporary.fd = ::openat(folder.fd(), temporary.name.c_str(), kCreate, 0644);
  }
  if (temporary.fd < 0) {
    const int error = errno;
    temporary.name.clear();  // not ours
    return failed(error);
  }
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
  if (auto checked = check_regular_or_absent(folder, file, path); !checked) return checked;
  if (::unlinkat(folder.fd(), file.c_str(), 0) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(ToolError::io("Can't remove " + path, errno));
  }
  // The removal on disk: after a crash the file stays gone.
  if (::fsync(folder.fd()) != 0) return std::unexpected(ToolError::io("Can't remove " + path, errno));
  return {};
}

}  // namespace zim::publish
