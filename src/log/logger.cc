#include "log/logger.h"

#include <unistd.h>

#include "base/exit_status.h"
#include "base/os_error.h"
#include "base/write_all.h"

namespace zim {
namespace {

constexpr std::string_view kTarget = "zim_serial";

// One line naming every part of a record, for the write-failure notices.
std::string render_record(const LogSite& site, std::string_view line) {
  std::string text = "Record { level: ";
  text += level_name(site.level);
  text += ", target: \"";
  text += kTarget;
  text += "\", message: \"";
  text += line;
  text += "\", module_path: \"";
  text += kTarget;
  text += "\", file: \"";
  // Every record names the program's entry file, whichever file emitted it;
  // the line is the emitting site's.
  text += "src/main";
  text += "\", line: ";
  append_text(text, static_cast<unsigned>(site.location.line()));
  text += " }";
  return text;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "OFF";
}

void setup_logging(bool verbose) {
  g_max_level = verbose ? Level::Debug : Level::Warn;
}

std::string format_log_line(Level level, std::string_view message) {
  std::string line = "[";
  line += level_name(level);
  line += "][";
  line += kTarget;
  line += "] ";
  line += message;
  return line;
}

void write_record(const LogSite& site, std::string_view message) {
  if (!log_admits(site.level)) return;
  const std::string line = format_log_line(site.level, message);
  // The line and its separator handed over together: standard error is
  // unbuffered, and a line is never split between writes of ours.
  const std::string_view pieces[] = {line, "\n"};
  const auto written = write_all(STDERR_FILENO, pieces);
  if (written) return;

  std::string notice = "Error performing logging.\n\tattempted to log: ";
  notice += line;
  notice += "\n\trecord: ";
  notice += render_record(site, line);
  notice += "\n\tlogging error: ";
  notice += os_error_text(written.error());
  const auto fallback = write_all(STDERR_FILENO, notice);
  if (fallback) return;  // the run goes on as if the record had been written

  std::string fatal =
      "Error performing stderr logging after error occurred during regular logging.\n\tattempted to log: ";
  fatal += line;
  fatal += "\n\trecord: ";
  fatal += render_record(site, line);
  fatal += "\n\tfirst logging error: ";
  fatal += os_error_text(written.error());
  fatal += "\n\tstderr error: ";
  fatal += os_error_text(fallback.error());
  fatal += '\n';
  (void)write_all(STDERR_FILENO, fatal);
  ::_exit(kOutputFailedStatus);
}

}  // namespace zim
