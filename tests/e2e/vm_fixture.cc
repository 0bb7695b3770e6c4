/*
 * Loads recorded table files and the expected runs that go with them into a VmFixture.
 * load_vm_fixture reads the three files of a folder, checks the JSON's outer members and passes
 * each case to read_case. Errors travel up as text in std::expected, gaining the file's path on
 * the way, and the first one ends the load, so a caller gets a complete fixture or none.
 * vm_fixture_folders supplies the folders to load.
 */
#include "e2e/vm_fixture.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

// expected.json is written by the VM driver (tests/vm/run, in Python), so it
// is read with a JSON library rather than a reader of our own. Parsing does
// not throw (a bad document comes back discarded) and every member is
// type-checked before it is read.
#include <nlohmann/json.hpp>

namespace zim::test {
namespace {

using Json = nlohmann::json;

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected("cannot open " + path.string());
  // Stream buffer iterators copy each byte as it is, where formatted reading would skip
  // whitespace.
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::unexpected("cannot read " + path.string());
  return bytes;
}

// Table files as the kernel exports them: readable by root alone.
TableFile exported(const std::string& bytes) {
  return TableFile{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 0400};
}

// The member `key` of an object, where it has the given type.
const Json* typed(const Json& object, const char* key, Json::value_t type) {
  // A missing member and one of another type both come back as nullptr, so callers need one check.
  // The pointer leads into `object` and holds only as long as that does.
  const auto found = object.find(key);
  return found != object.end() && found->type() == type ? &*found : nullptr;
}

std::expected<VmCase, std::string> read_case(const Json& json) {
  if (!json.is_object()) return std::unexpected("a case is no object");
  const Json* name = typed(json, "name", Json::value_t::string);
  const Json* args = typed(json, "args", Json::value_t::array);
  const Json* user = typed(json, "user", Json::value_t::string);
  const Json* out = typed(json, "stdout", Json::value_t::string);
  const Json* err = typed(json, "stderr", Json::value_t::string);
  // The parser gives a negative number another type, so a status of -1 is refused here as lacking,
  // while 256 gets through to the range check below.
  const Json* status = typed(json, "status", Json::value_t::number_unsigned);
  if (name == nullptr || args == nullptr || user == nullptr || out == nullptr || err == nullptr || status == nullptr) {
    return std::unexpected("a case lacks name, args, user, stdout, stderr or status");
  }
  VmCase c;
  c.name = name->get_ref<const std::string&>();
  for (const Json& arg : *args) {
    if (!arg.is_string()) return std::unexpected(c.name + ": an argument is no string");
    c.args.push_back(arg.get_ref<const std::string&>());
  }
  const std::string& who = user->get_ref<const std::string&>();
  // Any other name is an error, so a misspelt user cannot pass for a privileged run.
  if (who != "root" && who != "nobody") return std::unexpected(c.name + ": unknown user " + who);
  c.unprivileged = who == "nobody";
  c.out = out->get_ref<const std::string&>();
  c.err = err->get_ref<const std::string&>();
  const std::uint64_t code = status->get<std::uint64_t>();
  // Compared at 64 bits, before the cast to int could change a large value.
  if (code > 255) return std::unexpected(c.name + ": status " + std::to_string(code) + " is no exit status");
  c.status = static_cast<int>(code);
  // This member is optional: absent or not a boolean, it counts as false.
  const Json* cpu_dependent = typed(json, "cpu_dependent", Json::value_t::boolean);
  c.cpu_dependent = cpu_dependent != nullptr && cpu_dependent->get<bool>();
  return c;
}

}  // namespace

std::vector<std::filesystem::path> vm_fixture_folders() {
  std::vector<std::filesystem::path> folders;
  std::error_code error;
  // With the error code passed in, a missing fixtures folder gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(ZIM_SOURCE_DIR "/tests/fixtures/vm", error)) {
    if (entry.is_directory()) folders.push_back(entry.path());
  }
  // Directory iteration has no set order, so sorting keeps it the same from run to run.
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::expected<VmFixture, std::string> load_vm_fixture(const std::filesystem::path& folder) {
  auto entry_point = read_file(folder / "smbios_entry_point");
  if (!entry_point) return std::unexpected(entry_point.error());
  auto table = read_file(folder / "DMI");
  if (!table) return std::unexpected(table.error());
  auto text = read_file(folder / "expected.json");
  if (!text) return std::unexpected(text.error());
  const std::string where = (folder / "expected.json").string() + ": ";
  const Json json = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return std::unexpected(where + "not JSON");
  if (!json.is_object()) return std::unexpected(where + "no object");
  const Json* cpus = typed(json, "cpus", Json::value_t::number_unsigned);
  const Json* cases = typed(json, "cases", Json::value_t::array);
  // The null checks come first, since the later conditions read through `cpus`. The bounds let 1
  // to 4096 through, which the cast to unsigned below keeps unchanged.
  if (cpus == nullptr || cases == nullptr || cpus->get<std::uint64_t>() < 1 || cpus->get<std::uint64_t>() > 4096) {
    return std::unexpected(where + "no \"cpus\" count or no \"cases\" list");
  }
  VmFixture fixture;
  fixture.tables = Tables{exported(*entry_point), exported(*table)};
  fixture.cpus = static_cast<unsigned>(cpus->get<std::uint64_t>());
  for (const Json& item : *cases) {
    auto c = read_case(item);
    // One bad case rejects the whole folder, so a damaged recording does not just run fewer cases.
    if (!c) return std::unexpected(where + c.error());
    fixture.cases.push_back(std::move(*c));
  }
  return fixture;
}

}  // namespace zim::test
