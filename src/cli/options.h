// The command line: the option table, the help text beside it, and the parser.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace zim {

struct Options {
  bool verbose = false;
  bool uuid = false;
  bool report = false;
  bool cpus = false;
  bool version = false;

  friend bool operator==(const Options&, const Options&) = default;
};

// Why parsing stopped short of an Options value: the text to print on standard
// output (one more line feed is added when printing) and the exit status.
struct ParseStop {
  std::string text;
  int status = 0;
};

// The help text for the given command name, every line ended by a line feed.
std::string help_text(std::string_view command_name);

// The command name shown in the help: the last component of the program path.
std::string_view command_name(std::string_view program_path);

// Parses the whole argument vector, program path first.
std::expected<Options, ParseStop> parse_arguments(std::span<const std::string_view> args);

// Parses the process's argument vector. On help or a usage error it prints the
// text on standard output and ends the process (status 0 or 1).
Options parse_command_line(int argc, char** argv);

}  // namespace zim
