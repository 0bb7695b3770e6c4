// The entry of zim-serial-publish: derives what zim-serial -r derives and publishes it for the machine's readers.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "base/tool_error.h"
#include "base/write_all.h"
#include "base/process_setup.h"
#include "firmware/firmware_tables.h"
#include "identity/machine_report.h"
#include "log/logger.h"
#include "publish/atomic_file.h"
#include "publish/identity_record.h"
#include "publish/outputs.h"
#include "publish/plan.h"
#include "publish/renderings.h"

namespace zim::publish {
namespace {

// Exit statuses: every output written (or withdrawn), whatever the state
// (the state is what was published); an output not written (or a file not
// removed); a command line or configuration that says nothing usable. A node
// without tables thus ends with 0 and its state, not in a loop of restarts.
constexpr int kPublished = 0;
constexpr int kNotWritten = 1;
constexpr int kBadSetup = 2;

constexpr std::string_view kUsage =
    "Usage: zim-serial-publish                 the outputs publish.conf names, each\n"
    "                                          by default where its folder exists\n"
    "       zim-serial-publish OUTPUT=FOLDER...  those outputs alone, into folders that\n"
    "                                          must exist; publish.conf is not read\n"
    "       zim-serial-publish --withdraw [OUTPUT=FOLDER...]\n"
    "                                          removes the files those outputs wrote\n"
    "OUTPUT: report, identity, prometheus, nfd or facter. The report goes to standard\n"
    "output too. See zim-serial-publish(8).\n";

// What a run does, chosen by its first word.
enum class Mode { Publish, Withdraw, Help };

struct Option {
  std::string_view name;
  Mode mode;
  bool takes_outputs;  // OUTPUT=FOLDER words may follow it
};

constexpr std::array kOptions{
    Option{"--help", Mode::Help, false},
    Option{"-h", Mode::Help, false},
    Option{"--withdraw", Mode::Withdraw, true},
};

std::vector<std::string> g_walk_errors;
// The report's bytes, as zim-serial -r prints them, line by line.
std::string g_report;

void keep_report_line(const ReportLine& line) {
  for (const std::string_view piece : line) g_report += piece;
  g_report += '\n';
}

void keep_walk_error(Level level, std::string_view message) {
  if (level == Level::Error) g_walk_errors.emplace_back(message);
}

void say(std::string_view text) { (void)write_all(STDERR_FILENO, text); }

std::string rendering_for(Output output, std::string_view report, const IdentityRecord& record) {
  switch (output) {
    case Output::Report: return std::string(report);
    case Output::Identity: return identity_json(record);
    case Output::Prometheus: return prometheus_metric(record);
    case Output::Nfd: return nfd_features(record);
    case Output::Facter: break;
  }
  return facter_fact(record);
}

// Removes what each output of the plan wrote. A folder that is not there
// holds nothing to remove, whoever named it: a machine that never published
// withdraws quietly.
int withdraw(const Plan& plan) {
  int status = kPublished;
  for (std::size_t i = 0; i < kOutputs.size(); ++i) {
    const Destination& destination = plan[i];
    if (destination.off) continue;
    const auto folder = open_output_folder(destination.folder);
    if (!folder) {
      if (folder.error().missing) continue;
      say(render_error_report(folder.error().error));
      status = kNotWritten;
      continue;
    }
    if (const auto done = remove_file(*folder, kOutputs[i].file); !done) {
      say(render_error_report(done.error()));
      status = kNotWritten;
    }
  }
  return status;
}

int run(std::span<const std::string_view> words) {
  Mode mode = Mode::Publish;
  if (!words.empty() && words[0].starts_with('-')) {
    const auto option = std::ranges::find(kOptions, words[0], &Option::name);
    if (option == kOptions.end() || (!option->takes_outputs && words.size() > 1)) {
      say(render_error_report(ToolError::message("not an option here: \"" + std::string(words[0]) + "\"")));
      say(kUsage);
      return kBadSetup;
    }
    mode = option->mode;
    words = words.subspan(1);
  }
  if (mode == Mode::Help) {
    (void)write_all(STDOUT_FILENO, kUsage);
    return kPublished;
  }
  const auto plan = words.empty() ? read_config_plan(kConfigPath.data()) : plan_from_arguments(words);
  if (!plan) {
    say(render_error_report(plan.error()));
    if (!words.empty()) say(kUsage);
    return kBadSetup;
  }
  if (mode == Mode::Withdraw) return withdraw(*plan);

  setup_logging(false);
  observe_records(keep_walk_error);
  IdentityRecord record;
  if (auto tables = load_firmware_tables(); tables) {
    // Derived first: the walk error it logs joins g_walk_errors.
    const MachineReport derived = derive_machine_report(*tables, keep_report_line);
    record = identity_of_report(derived, g_walk_errors);
  } else {
    // The report is what zim-serial -r prints on standard output: nothing.
    record = identity_of_load_failure(tables.error());
  }

  int status = kPublished;
  for (std::size_t i = 0; i < kOutputs.size(); ++i) {
    const Destination& destination = (*plan)[i];
    if (destination.off) continue;
    const auto folder = open_output_folder(destination.folder);
    if (!folder) {
      if (folder.error().missing && !destination.required) continue;  // no such reader on this machine
      say(render_error_report(folder.error().error));
      status = kNotWritten;
      continue;
    }
    if (const auto done = replace_file(*folder, kOutputs[i].file, rendering_for(kOutputs[i].output, g_report, record));
        !done) {
      say(render_error_report(done.error()));
      status = kNotWritten;
    }
  }

  // The report's bytes for a log (the pod's, the journal), then the state.
  if (const auto printed = write_all(STDOUT_FILENO, g_report); !printed) status = kNotWritten;
  std::string state = "zim-serial-publish: state ";
  state += state_name(record.state);
  if (!record.error.empty()) state += ": " + record.error;
  state += '\n';
  say(state);
  return status;
}

}  // namespace
}  // namespace zim::publish

int main(int argc, char** argv) {
  zim::prepare_process();
  std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  return zim::publish::run(words);
}
