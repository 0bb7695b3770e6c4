/*
 * Checks how a command line turns into Options, or into a ParseStop with the text to print and the
 * exit status. The helper parse puts a program path in front, so that the tables list just what a
 * user types. help_text and command_name are also checked on their own, since the usage line is
 * built from the name the program was started under. Texts are compared whole, line feeds
 * included.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace zim {
namespace {

const std::string kHelp =
    "Usage: zim-serial [-v] [-u] [-r] [-c] [-V]\n"
    "\n"
    "Calculates a machine serial number. Requires CAP_DAC_OVERRIDE capability.\n"
    "\n"
    "Options:\n"
    "  -v, --verbose     make output verbose\n"
    "  -u, --uuid        print system-uuid instead of serial number\n"
    "  -r, --report      print full report for vendor\n"
    "  -c, --cpus        print logical CPU count\n"
    "  -V, --version     print version information, then exit\n"
    "  --help            display usage information\n";

// Takes its own copy of the arguments, as the path must go in front, where argv[0] stands. The
// path's last component has to be zim-serial, or the help cases would not match kHelp.
std::expected<Options, ParseStop> parse(std::vector<std::string_view> args) {
  args.insert(args.begin(), "/usr/bin/zim-serial");
  return parse_arguments(args);
}

TEST(HelpText, IsTheFixedTextWithTheCommandName) {
  EXPECT_EQ(help_text("zim-serial"), kHelp);
}

struct OptionsCase {
  std::vector<std::string_view> args;
  Options expected;
};

// A repeated switch is accepted, in one spelling or both, and a final "--" sets nothing.
TEST(ParseArguments, SetsTheSwitchesGiven) {
  const std::vector<OptionsCase> cases{
      {{}, {}},
      {{"-v", "-v"}, {.verbose = true}},
      {{"--verbose", "-v"}, {.verbose = true}},
      {{"-v", "--"}, {.verbose = true}},
      {{"-u", "--report", "-c", "--cpus", "-V"}, {.uuid = true, .report = true, .cpus = true, .version = true}},
      {{"--uuid", "-r", "--version", "--verbose"}, {.verbose = true, .uuid = true, .report = true, .version = true}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.args);
    // ASSERT, because reading *parsed below is undefined when it holds an error. The first case
    // has no arguments, hence the guard on args[0].
    ASSERT_TRUE(parsed.has_value()) << "args[0]=" << (c.args.empty() ? "" : c.args[0]) << ": " << parsed.error().text;
    EXPECT_EQ(*parsed, c.expected);
  }
}

struct StopCase {
  std::vector<std::string_view> args;
  std::string text;
  int status;
};

// The word help counts the same as --help, even after switches or after "--". Behind it a lone
// "--" is allowed; "-v" or "-" is a trailing argument, but "foo" is reported as unrecognized.
// After a first "--" switches are refused, so "-- -v" fails on -v. Long names must match in full
// and in case.
TEST(ParseArguments, StopsWithHelpOrTheFirstUsageError) {
  // This text has no line feed of its own, unlike the help text and the "Unrecognized argument"
  // texts.
  const std::string trailing = "Trailing arguments are not allowed after `help`.";
  const std::vector<StopCase> cases{
      {{"--help"}, kHelp, 0},
      {{"help"}, kHelp, 0},
      {{"-r", "--help"}, kHelp, 0},
      {{"-V", "help"}, kHelp, 0},
      {{"--", "help"}, kHelp, 0},
      {{"--help", "--"}, kHelp, 0},
      {{"--help", "-v"}, trailing, 1},
      {{"help", "-"}, trailing, 1},
      {{"help", "foo"}, "Unrecognized argument: foo\n", 1},
      {{"-x", "--help"}, "Unrecognized argument: -x\n", 1},
      {{"-vu"}, "Unrecognized argument: -vu\n", 1},
      {{"--verbose=1"}, "Unrecognized argument: --verbose=1\n", 1},
      {{"--Verbose"}, "Unrecognized argument: --Verbose\n", 1},
      {{"--verb"}, "Unrecognized argument: --verb\n", 1},
      {{"foo"}, "Unrecognized argument: foo\n", 1},
      {{"-"}, "Unrecognized argument: -\n", 1},
      {{""}, "Unrecognized argument: \n", 1},
      {{"--", "-v"}, "Unrecognized argument: -v\n", 1},
      {{"--", "--"}, "Unrecognized argument: --\n", 1},
      // The first fault ends the scan: a later help word changes nothing.
      {{"-v", "bad", "--help"}, "Unrecognized argument: bad\n", 1},
      // Bytes that are not UTF-8 are echoed as they are.
      {{"\xff\xfe"}, "Unrecognized argument: \xff\xfe\n", 1},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.args);
    ASSERT_FALSE(parsed.has_value()) << "args[0]=" << c.args[0];
    EXPECT_EQ(parsed.error().text, c.text) << "args[0]=" << c.args[0];
    EXPECT_EQ(parsed.error().status, c.status) << "args[0]=" << c.args[0];
  }
}

TEST(ParseArguments, HelpShowsTheNameTheProgramWasStartedUnder) {
  // Calls parse_arguments directly, since parse would put its own path in front and turn this one
  // into an argument.
  const std::vector<std::string_view> args{"./bin/machine-id", "--help"};
  const auto parsed = parse_arguments(args);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_TRUE(parsed.error().text.starts_with("Usage: machine-id [-v] [-u] [-r] [-c] [-V]\n"));
}

TEST(ParseArguments, AnEmptyArgumentVectorIsTheDefaultMode) {
  // The comparison holds only if the result carries a value, so a ParseStop would fail here too.
  EXPECT_EQ(parse_arguments({}), Options{});
}

// Trailing slashes and a final "." are dropped first: "/opt/tools/." gives "tools". Where no name
// is left, as for "/", "." or a path ending in "..", the path comes back unchanged.
TEST(CommandName, IsTheLastComponentOrTheWholePath) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"/usr/bin/zim-serial", "zim-serial"},
      {"zim-serial", "zim-serial"},
      {"./zim-serial", "zim-serial"},
      {"/opt/tools/", "tools"},
      {"/opt/tools/.", "tools"},
      {"/", "/"},
      {"", ""},
      {".", "."},
      {"/usr/..", "/usr/.."},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(command_name(path), name) << path;
}

}  // namespace
}  // namespace zim
