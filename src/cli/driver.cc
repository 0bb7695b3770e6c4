#include "cli/driver.h"

#include <array>
#include <expected>
#include <string_view>
#include <unistd.h>

#include "base/tool_error.h"
#include "base/write_all.h"
#include "cli/output.h"
#include "cli/version.h"
#include "firmware/firmware_tables.h"
#include "identity/cpu_count.h"
#include "identity/machine_report.h"
#include "log/logger.h"

namespace zim {

Mode choose_mode(const Options& options) {
  if (options.version) return Mode::Version;
  if (options.report) return Mode::Report;
  if (options.uuid) return Mode::Uuid;
  if (options.cpus) return Mode::Cpus;
  return Mode::Serial;
}

// Each line is written the moment it is complete, in one write; a later
// failure does not take it back.
std::expected<void, ToolError> run_mode(Mode mode, const FirmwareTables& tables) {
  if (mode == Mode::Report) {
    const MachineReport report =
        derive_machine_report(tables, [](const ReportLine& line) { write_stdout_line(line[0], line[1], line[2]); });
    if (!report.uuid) return std::unexpected(report.uuid.error());
    return {};
  }
  if (mode == Mode::Uuid) {
    const auto uuid = system_uuid_text(tables);
    if (!uuid) return std::unexpected(uuid.error());
    write_stdout_line(uuid->view());
    return {};
  }
  if (mode == Mode::Cpus) {
    std::array<char, 10> digits;
    write_stdout_line(logical_cpu_count_text(digits));
    return {};
  }
  const auto serial = machine_serial_text(tables);
  if (!serial) return std::unexpected(serial.error());
  write_stdout_line(serial->view());
  return {};
}

namespace {

int report_failure(const ToolError& error) {
  // A report that cannot be written changes nothing: the status stays 1.
  (void)write_all(STDERR_FILENO, render_error_report(error));
  return 1;
}

}  // namespace

int run(const Options& options) {
  const Mode mode = choose_mode(options);
  if (mode == Mode::Version) {
    write_stdout(version_line());
    return 0;
  }
  setup_logging(options.verbose);
  const auto tables = load_firmware_tables();
  if (!tables) return report_failure(tables.error());
  const auto done = run_mode(mode, *tables);
  if (!done) return report_failure(done.error());
  return 0;
}

}  // namespace zim
