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
    "       zim-serial-publish --print-identity  identity.json's bytes on standard\n"
    "                                          output; no file written or read\n"
    "OUTPUT: report, identity, prometheus, nfd or facter. The report goes to standard\n"
    "output too. See zim-serial-publish(8).\n";

// What a run does, chosen by its first word.
enum class Mode { Publish, Withdraw, PrintIdentity, Help };

struct Option {
  std::string_view name;
  Mode mode;
  bool takes_outputs;  // OUTPUT=FOLDER words may follow it
};

constexpr std::array kOptions{
    Option{"--help", Mode::Help, false},
    Option{"-h", Mode::Help, false},
    Option{"--withdraw", Mode::Withdraw, true},
    Option{"--print-identity", Mode::PrintIdentity, false},
};

void say(std::string_view text) { (void)write_all(STDERR_FILENO, text); }

std::string rendering_for(Output output, std::string_view report, const IdentityRecord& record,
                          std::string_view identity) {
  switch (output) {
    case Output::Report: return std::string(report);
    case Output::Identity: return std::string(identity);
    case Output::Prometheus: return prometheus_metric(record);
    case Output::Nfd: return nfd_features(record);
    case Output::Facter: break;
  }
  return facter_fact(identity);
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

// The identity of the machine's tables, and the report's bytes, as
// zim-serial -r prints them, into report.
IdentityRecord derive_identity(std::string& report) {
  setup_logging(false);
  const auto tables = load_firmware_tables();
  // The report is then what zim-serial -r prints on standard output: nothing.
  if (!tables) return identity_of_load_failure(tables.error());
  const auto keep_line = [&report](const ReportLine& line) {
    for (const std::string_view piece : line) report += piece;
    report += '\n';
  };
  return identity_of_report(derive_machine_report(*tables, keep_line));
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
  if (mode == Mode::PrintIdentity) {
    // For a reader that takes the object itself (the Ansible fact): the same
    // bytes as identity.json, and on standard error only what the walk logs.
    std::string report;
    const IdentityRecord record = derive_identity(report);
    return write_all(STDOUT_FILENO, identity_json(record)) ? kPublished : kNotWritten;
  }
  const auto plan = words.empty() ? read_config_plan(kConfigPath.data()) : plan_from_arguments(words);
  if (!plan) {
    say(render_error_report(plan.error()));
    if (!words.empty()) say(kUsage);
    return kBadSetup;
  }
  if (mode == Mode::Withdraw) return withdraw(*plan);

  std::string report;
  const IdentityRecord record = derive_identity(report);
  const std::string identity = identity_json(record);

  // The unit's RuntimeDirectory= makes the publisher's own folder; a run by
  // hand makes it too where an output goes there.
  if (std::ranges::any_of(*plan, [](const Destination& d) { return !d.off && is_runtime_folder(d.folder); })) {
    make_runtime_folder(kRuntimeFolder);
  }
  int status = kPublished;
  std::size_t written = 0;
  for (std::size_t i = 0; i < kOutputs.size(); ++i) {
    const Destination& destination = (*plan)[i];
    if (destination.off) continue;
    const auto folder = open_output_folder(destination.folder);
    if (!folder) {
      if (folder.error().missing && !destination.required) {
        // No such reader on this machine: no failure, but said.
        say("zim-serial-publish: " + std::string(kOutputs[i].key) + " left out: no folder " + destination.folder + "\n");
        continue;
      }
      say(render_error_report(folder.error().error));
      status = kNotWritten;
      continue;
    }
    if (const auto done = replace_file(*folder, kOutputs[i].file, rendering_for(kOutputs[i].output, report, record, identity));
        !done) {
      say(render_error_report(done.error()));
      status = kNotWritten;
    } else {
      ++written;
    }
  }
  if (written == 0) say("zim-serial-publish: no output written\n");

  // The report's bytes for a log (the pod's, the journal), then the state.
  if (const auto printed = write_all(STDOUT_FILENO, report); !printed) {
    say(render_error_report(ToolError::io("Can't write standard output", printed.error())));
    status = kNotWritten;
  }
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
