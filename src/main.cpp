// The entry of zim-serial: process set-up, the command line, then one run.
#include "cli/driver.h"
#include "cli/options.h"
#include "base/process_setup.h"

int main(int argc, char** argv) {
  zim::prepare_process();
  const zim::Options options = zim::parse_command_line(argc, argv);
  return zim::run(options);
}
