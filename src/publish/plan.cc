/*
 * Turns KEY=FOLDER words or the configuration's text into a Plan, one slot per output at that
 * output's index in kOutputs. Both parsers look a key up in that table, turn the entry found into
 * its index and put the folder through the same path check. They start from opposite ends: the
 * command line from every output off, the configuration from the defaults. Reading the
 * configuration checks the folder, then the opened file, and only then parses; the first error
 * ends the work and no partial plan is returned.
 */
#include "publish/plan.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"
#include "publish/atomic_file.h"

namespace zim::publish {
namespace {

// The whole configuration is a few lines; anything larger is not one.
constexpr std::size_t kConfigLimit = 64 * 1024;

// The pointer leads into kOutputs itself, which index_of relies on; an unknown key, the empty one
// included, gives null.
const OutputInfo* output_named(std::string_view key) {
  for (const OutputInfo& info : kOutputs) {
    if (info.key == key) return &info;
  }
  return nullptr;
}

// Subtracts addresses, so `info` must be an element of kOutputs, not a copy of one.
std::size_t index_of(const OutputInfo& info) { return static_cast<std::size_t>(&info - kOutputs.data()); }

// Returns a view into `text`, without a copy. Only spaces and tabs go, so a carriage return has to
// be removed before the call.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// An absolute path without empty, "." or ".." components, so that the
// folder named is the folder walked; a trailing "/" is allowed.
bool is_plain_absolute_path(std::string_view path) {
  // Settles "/" and anything shorter than two characters here, so `rest` is not empty when back()
  // reads it.
  if (path.size() < 2 || path.front() != '/') return path == "/";
  std::string_view rest = path.substr(1);
  // Drops one slash only: "/a/" leaves "a" and passes, while "/a//" leaves "a/", whose last part
  // is empty, and is refused.
  if (rest.back() == '/') rest.remove_suffix(1);
  while (true) {
    const auto end = rest.find('/');
    const std::string_view part = rest.substr(0, end);
    // A zero byte would end the path early in a system call that takes a C string, naming another
    // folder than the one checked.
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return false;
    if (end == std::string_view::npos) return true;
    rest.remove_prefix(end + 1);
  }
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

}  // namespace

Plan default_plan() {
  Plan plan;
  for (std::size_t i = 0; i < kOutputs.size(); ++i) plan[i].folder = kOutputs[i].default_folder;
  return plan;
}

std::expected<Plan, ToolError> plan_from_arguments(std::span<const std::string_view> words) {
  Plan plan;
  // Off also means "not named yet" here, which is how the loop recognises a repeated key.
  for (Destination& destination : plan) destination.off = true;
  for (const std::string_view word : words) {
    const auto equals = word.find('=');
    // The first "=" divides the word, so a folder may contain one: "nfd=/a=b" gives the folder
    // "/a=b".
    const OutputInfo* info = equals == std::string_view::npos ? nullptr : output_named(word.substr(0, equals));
    if (info == nullptr) return std::unexpected(ToolError::message("not an output and its folder: " + quoted(word)));
    Destination& destination = plan[index_of(*info)];
    if (!destination.off) return std::unexpected(ToolError::message("output named twice: " + std::string(info->key)));
    const std::string_view folder = word.substr(equals + 1);
    if (!is_plain_absolute_path(folder)) {
      return std::unexpected(ToolError::message("not an absolute path: " + quoted(folder)));
    }
    destination = {false, std::string(folder), true};
  }
  return plan;
}

std::expected<Plan, ToolError> plan_from_config(std::string_view text, std::string_view path) {
  Plan plan = default_plan();
  // Kept apart from the plan because its slots can't show a repeat: an unnamed output and one set
  // to a folder both have `off` false.
  std::array<bool, kOutputs.size()> named{};
  // Accepted as an editor of another system writes them, since neither can
  // be meant as part of a key or a folder: a UTF-8 byte-order mark before
  // the first line and a carriage return before each line feed.
  constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  unsigned line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const auto end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string_view line = trimmed(raw);
    // Moves on before the `continue` below, or a blank line would be read forever. A last line
    // without a line feed consumes the rest.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A "#" further along belongs to the value: "nfd = off # x" is refused, its value being "off #
    // x".
    if (line.empty() || line.front() == '#') continue;
    const auto fail = [&](std::string_view what) {
      std::string message(path);
      message += " line ";
      append_text(message, line_number);
      message += ": ";
      message += what;
      return std::unexpected(ToolError::message(std::move(message)));
    };
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return fail("not KEY = FOLDER or KEY = off");
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    const OutputInfo* info = output_named(key);
    if (info == nullptr) return fail("unknown output " + quoted(key));
    const std::size_t index = index_of(*info);
    if (named[index]) return fail("output named twice: " + std::string(key));
    named[index] = true;
    if (value == "off") {
      plan[index] = {true, {}, false};
    } else if (is_plain_absolute_path(value)) {
      plan[index] = {false, std::string(value), true};
    } else {
      return fail("not an absolute path or off: " + quoted(value));
    }
  }
  return plan;
}

std::expected<Plan, ToolError> read_config_plan(const char* path) {
  // Its folder under the rules of an output folder (root's, closed to
  // others, no symlink on the way): whoever may write the folder may remove
  // the file and so turn outputs back on.
  const std::string_view full(path);
  // `path` must contain a "/": "/etc/zim-serial/publish.conf" splits into "/etc/zim-serial" and
  // "publish.conf".
  const auto slash = full.rfind('/');
  const auto folder = open_output_folder(full.substr(0, slash));
  // Only absence gives the defaults. Any other failure is returned, since falling back could turn
  // on an output the file sets to off.
  if (!folder && folder.error().missing) return default_plan();
  if (!folder) return std::unexpected(folder.error().error);
  const std::string name(full.substr(slash + 1));
  // Opened relative to the folder already checked, so its path is not resolved a second time.
  // O_NONBLOCK keeps a FIFO of this name from blocking the open before fstat can refuse it.
  const int fd = ::openat(folder->fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) return default_plan();
  if (fd < 0 && errno == ELOOP) {
    return std::unexpected(ToolError::message(std::string(path) + ": refused: a symlink, not a regular file"));
  }
  if (fd < 0) return std::unexpected(ToolError::io(std::string("Can't open ") + path, errno));
  std::string text;
  struct stat info {};
  // A placeholder that each branch below replaces; collecting the result here lets them all reach
  // the one close.
  std::expected<Plan, ToolError> plan = std::unexpected(ToolError::message(""));
  // Asks about the open descriptor, so the file judged is the file read, even if the name is
  // replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    plan = std::unexpected(ToolError::io(std::string("Unable to read ") + path, errno));
  } else if (!S_ISREG(info.st_mode) || info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    plan = std::unexpected(ToolError::message(std::string(path) +
                                              ": refused: not a regular file owned by root that only root may write"));
  } else {
    char buffer[4096];
    ssize_t n = 0;
    // The size is tested before each read, so `text` ends at most one buffer above the limit:
    // 65536 bytes still pass, 65537 stop the loop and are refused below. An interrupted read
    // appends nothing and is tried again.
    while (text.size() <= kConfigLimit && ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))) {
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    if (n < 0) {
      plan = std::unexpected(ToolError::io(std::string("Unable to read ") + path, errno));
    } else if (text.size() > kConfigLimit) {
      plan = std::unexpected(ToolError::message(std::string(path) + ": refused: larger than 64 KiB"));
    } else {
      plan = plan_from_config(text, path);
    }
  }
  ::close(fd);
  return plan;
}

}  // namespace zim::publish
