// The process-wide diagnostic log: levels, the maximum-level check, and records written as lines on standard error.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "base/text.h"

namespace zim {

// Most severe first; Off admits nothing.
enum class Level : std::uint8_t { Off = 0, Error, Warn, Info, Debug, Trace };

// The level's name in a log line: "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

// Whether a filter admits a record of `level`: one as severe as the
// filter's level or more. A filter of Off admits nothing, and no record has
// the level Off.
constexpr bool admits(Level filter, Level level) {
  return level != Level::Off && static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

// The process-wide filter: Off until setup_logging, then the level it sets.
// Read without locking; the program has one thread.
inline constinit Level g_max_level = Level::Off;

inline bool log_admits(Level level) { return admits(g_max_level, level); }

// Installs the logger: filter Debug when verbose, Warn otherwise. Once per run.
void setup_logging(bool verbose);

// The line of a record, without its separator: "[LEVEL][zim_serial] message".
std::string format_log_line(Level level, std::string_view message);

// Where a record was emitted. Built from a Level at the call site, so that the
// source location is the caller's.
struct LogSite {
  LogSite(Level l, std::source_location loc = std::source_location::current()) : level(l), location(loc) {}
  Level level;
  std::source_location location;
};

// Hands a built record to the logger, which writes it, or its fallback
// notice, to standard error where g_max_level admits it.
void write_record(const LogSite& site, std::string_view message);

// Emits a record whose message is the parts joined by append_text. A level
// that the maximum level does not admit costs one comparison: the message is
// neither built nor allocated.
template <class... Parts>
void log(LogSite site, const Parts&... parts) {
  if (!log_admits(site.level)) return;
  std::string message;
  (append_text(message, parts), ...);
  write_record(site, message);
}

}  // namespace zim
