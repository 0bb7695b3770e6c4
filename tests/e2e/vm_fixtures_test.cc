// Replays the SMBIOS tables that firmware built and a Linux kernel exported in
// the VM suite (tests/vm/), and expects what the tool printed inside each VM.
#include <gtest/gtest.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include "e2e/run_tool.h"
#include "e2e/vm_fixture.h"

namespace zim::test {
namespace {

// The VM's standard output with this machine's CPU count where the VM's stood:
// the last line ends with it ("4\n", "PROC = 4\n").
std::string with_cpu_count(const std::string& text, unsigned vm_cpus) {
  if (!text.ends_with('\n')) return text;
  const std::string head = text.substr(0, text.size() - 1);
  const std::size_t newline = head.rfind('\n');
  const std::size_t line_start = newline == std::string::npos ? 0 : newline + 1;
  for (const std::string prefix : {"", "PROC = "}) {
    if (head.substr(line_start) == prefix + std::to_string(vm_cpus)) {
      return head.substr(0, line_start) + prefix + std::to_string(::get_nprocs()) + "\n";
    }
  }
  return text;  // the comparison then shows the odd fixture
}

class FirmwareBuiltTables : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(FirmwareBuiltTables, GiveWhatTheToolPrintedInTheVm) {
  auto fixture = load_vm_fixture(GetParam());
  ASSERT_TRUE(fixture) << fixture.error();
  ASSERT_FALSE(fixture->cases.empty());
  for (const VmCase& c : fixture->cases) {
    if (c.unprivileged && !may_change_user()) continue;  // the harness needs root to change user
    ZIM_RUN_TOOL(run, fixture->tables, RunSpec{.args = c.args, .unprivileged = c.unprivileged});
    EXPECT_EQ(run.out, c.cpu_dependent ? with_cpu_count(c.out, fixture->cpus) : c.out) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
  }
}

std::string folder_test_name(const ::testing::TestParamInfo<std::filesystem::path>& info) {
  std::string name = info.param.filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(VmFixtures, FirmwareBuiltTables, ::testing::ValuesIn(vm_fixture_folders()),
                         folder_test_name);

TEST(FirmwareBuiltTables, AreFoundInTheSourceTree) {
  EXPECT_FALSE(vm_fixture_folders().empty()) << "no folders under " ZIM_SOURCE_DIR "/tests/fixtures/vm";
}

}  // namespace
}  // namespace zim::test
