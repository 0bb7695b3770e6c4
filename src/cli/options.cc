#include "cli/options.h"

#include <array>
#include <cstdlib>

#include "cli/output.h"

namespace zim {
namespace {

struct OptionEntry {
  std::string_view short_name;
  std::string_view long_name;
  bool Options::*field;
  std::string_view description;
};

// The one table both the parser and the help text read.
constexpr std::array<OptionEntry, 5> kOptionTable{{
    {"-v", "--verbose", &Options::verbose, "make output verbose"},
    {"-u", "--uuid", &Options::uuid, "print system-uuid instead of serial number"},
    {"-r", "--report", &Options::report, "print full report for vendor"},
    {"-c", "--cpus", &Options::cpus, "print logical CPU count"},
    {"-V", "--version", &Options::version, "print version information, then exit"},
}};

constexpr std::string_view kHelpDescription = "display usage information";
constexpr std::size_t kDescriptionColumn = 20;

void append_help_entry(std::string& text, std::string_view names, std::string_view description) {
  const std::size_t start = text.size();
  text += "  ";
  text += names;
  const std::size_t used = text.size() - start;
  text.append(used < kDescriptionColumn ? kDescriptionColumn - used : 1, ' ');
  text += description;
  text += '\n';
}

ParseStop unrecognized(std::string_view argument) {
  std::string text = "Unrecognized argument: ";
  text += argument;
  text += '\n';
  return ParseStop{std::move(text), 1};
}

}  // namespace

std::string help_text(std::string_view name) {
  std::string text = "Usage: ";
  text += name;
  for (const auto& entry : kOptionTable) {
    text += " [";
    text += entry.short_name;
    text += ']';
  }
  text += "\n\nCalculates a machine serial number. Requires CAP_DAC_OVERRIDE capability.\n\nOptions:\n";
  for (const auto& entry : kOptionTable) {
    std::string names{entry.short_name};
    names += ", ";
    names += entry.long_name;
    append_help_entry(text, names, entry.description);
  }
  append_help_entry(text, "--help", kHelpDescription);
  return text;
}

std::string_view command_name(std::string_view path) {
  // The last component that names something: separators and "." components
  // are passed over. A path with none ("/", "", ".") or one that ends in ".."
  // is shown whole.
  std::string_view rest = path;
  while (!rest.empty()) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    const auto slash = rest.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (last == ".") {
      rest.remove_suffix(1);
      continue;
    }
    if (last.empty() || last == "..") break;
    return last;
  }
  return path;
}

namespace {

// The parser, over any argument vector whose items read as string_views: the
// process's own vector is read where it lies, with no copy on the heap.
template <typename Args>
std::expected<Options, ParseStop> parse(const Args& args) {
  Options options;
  bool help = false;
  bool options_ended = false;
  // Arguments are byte strings: compared byte for byte and echoed unchanged,
  // whatever their encoding. The program path is not an argument proper; an
  // argument vector without even that one holds no switch: the default mode.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "help") {
      help = true;
      continue;
    }
    if (arg.empty()) return std::unexpected(unrecognized(arg));
    if (!options_ended && arg.front() == '-') {
      if (arg == "--") {
        options_ended = true;
        continue;
      }
      if (help) {
        return std::unexpected(ParseStop{"Trailing arguments are not allowed after `help`.", 1});
      }
      bool known = false;
      for (const auto& entry : kOptionTable) {
        if (arg == entry.short_name || arg == entry.long_name) {
          options.*entry.field = true;
          known = true;
          break;
        }
      }
      if (known) continue;
    }
    return std::unexpected(unrecognized(arg));
  }
  if (help) {
    return std::unexpected(ParseStop{help_text(command_name(args[0])), 0});
  }
  return options;
}

}  // namespace

std::expected<Options, ParseStop> parse_arguments(std::span<const std::string_view> args) { return parse(args); }

Options parse_command_line(int argc, char** argv) {
  auto parsed = parse(std::span<char* const>(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0));
  if (parsed) return *parsed;
  ParseStop& stop = parsed.error();
  stop.text += '\n';
  write_stdout(stop.text);
  std::exit(stop.status);
}

}  // namespace zim
