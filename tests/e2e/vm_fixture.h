// Loading the tables that a VM's kernel exported, and what the tool printed there, from tests/fixtures/vm/.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_tool.h"

namespace zim::test {

// One run of the tool inside the VM, as expected.json records it.
struct VmCase {
  std::string name;
  std::vector<std::string> args;
  bool unprivileged = false;  // run as the user nobody, without capabilities
  std::string out;
  std::string err;
  int status = -1;
  bool cpu_dependent = false;  // standard output ends with the VM's CPU count
};

struct VmFixture {
  Tables tables;  // as the kernel exported them: mode 0400
  unsigned cpus = 0;
  std::vector<VmCase> cases;
};

// The configuration folders under tests/fixtures/vm/, in name order.
std::vector<std::filesystem::path> vm_fixture_folders();

// Reads one folder; the error names the file and what is wrong with it.
std::expected<VmFixture, std::string> load_vm_fixture(const std::filesystem::path& folder);

}  // namespace zim::test
