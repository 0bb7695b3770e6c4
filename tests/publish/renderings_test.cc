// The readers' files: JSON and exposition-format escaping, and the NFD feature file under Kubernetes' label rules.
#include "publish/renderings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <span>
#include <map>
#include <optional>
#include <sstream>

namespace zim::publish {
namespace {

TEST(Renderings, TextsAreEscapedAsEachFormatRequires) {
  struct Case {
    std::string text, json, label;
  };
  const std::vector<Case> cases{
      {"plain: text (os error 2)", "\"plain: text (os error 2)\"", "\"plain: text (os error 2)\""},
      {"a \"quote\" and a \\", "\"a \\\"quote\\\" and a \\\\\"", "\"a \\\"quote\\\" and a \\\\\""},
      {"line\nfeed\ttab\r", "\"line\\nfeed\\ttab\\r\"", "\"line\\nfeed\ttab\r\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\"", std::string("\"\x01\x1f\x7f\"", 5)},
      // Above 7Fh: well-formed UTF-8 as it is in both; in JSON any other
      // byte as the character of its value (a lone Latin-1 byte, a cut,
      // overlong or surrogate sequence), each byte once.
      {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
       "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"caf\xe9", "\"caf\\u00e9\"", "\"caf\xe9\""},
      {"\xe2\x82", "\"\\u00e2\\u0082\"", "\"\xe2\x82\""},
      {"\xc0\xaf", "\"\\u00c0\\u00af\"", "\"\xc0\xaf\""},
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\"", "\"\xed\xa0\x80\""},
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\"", "\"\xf4\x90\x80\x80\""},
      {"", "\"\"", "\"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_string(c.text), c.json) << c.text;
    EXPECT_EQ(prometheus_label_value(c.text), c.label) << c.text;
  }
}

// Kubernetes' label pattern, (([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9])?:
// empty, or alphanumerics at both ends and "-", "_" or "." between.
bool matches_label_pattern(const std::string& text) {
  const auto alphanumeric = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  if (text.empty()) return true;
  if (!alphanumeric(text.front()) || !alphanumeric(text.back())) return false;
  return std::all_of(text.begin(), text.end(), [&](char c) { return alphanumeric(c) || c == '-' || c == '_' || c == '.'; });
}

// A label's rules: a name of at most 63 characters after its prefix, a value
// of at most 63, both of the pattern (only the value may be empty).
bool valid_label(const std::string& name, const std::string& value) {
  return !name.empty() && name.size() <= 63 && value.size() <= 63 && matches_label_pattern(name) &&
         matches_label_pattern(value);
}

TEST(Renderings, TheLabelRuleHoldsWhatKubernetesRefuses) {
  // The rule itself, on what it must refuse and take, so that the test below
  // cannot pass on a rule that takes everything.
  EXPECT_TRUE(valid_label("zim-serial.hid", std::string(63, 'a')));
  EXPECT_FALSE(valid_label("zim-serial.hid", std::string(64, 'a')));
  EXPECT_FALSE(valid_label("zim-serial.hid", "-starts-with-a-dash"));
  EXPECT_FALSE(valid_label("zim-serial.hid", "ends.with.a.dot."));
  EXPECT_FALSE(valid_label("zim-serial.hid", "has a space"));
  EXPECT_FALSE(valid_label("zim-serial.hid", "colon:in:it"));
  EXPECT_TRUE(valid_label("zim-serial.hid", ""));
  EXPECT_FALSE(valid_label("", "x"));
}

TEST(Renderings, TheFeatureFileGivesValidLabelsInEveryState) {
  const std::string hid = "1f6c748eb1c548794e8dde6452483b16";
  const std::string uuid = "3F8A215C9E044B7DA1620CE958B3F417";
  struct Case {
    IdentityState state;
    std::string hid, uuid;
    std::optional<SerialClasses> serials;
    std::string hid_quality;  // the verdict the serials give
    std::optional<UuidClass> uuid_quality;
    std::vector<std::string> names;  // the labels NFD makes, in order
  };
  constexpr auto kInformative = SerialClass::Informative;
  const SerialClasses strong{kInformative, kInformative, kInformative};
  const SerialClasses partial{kInformative, SerialClass::Empty, SerialClass::Placeholder};
  const SerialClasses weak{SerialClass::Placeholder, SerialClass::Blank, SerialClass::Repeated};
  const std::vector<std::string> all{"zim-serial.hid", "zim-serial.hid-quality", "zim-serial.system-uuid",
                                     "zim-serial.uuid-quality", "zim-serial.state"};
  const std::vector<Case> cases{
      {IdentityState::Ok, hid, uuid, strong, "strong", UuidClass::Informative, all},
      {IdentityState::Ok, "00000000000000000000000000000000", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", partial, "partial",
       UuidClass::Placeholder, all},
      {IdentityState::Ok, hid, uuid, weak, "weak", UuidClass::Placeholder, all},
      {IdentityState::NoSerial, "", uuid, std::nullopt, "", UuidClass::Informative,
       {"zim-serial.system-uuid", "zim-serial.uuid-quality", "zim-serial.state"}},
      {IdentityState::TablesMissing, "", "", std::nullopt, "", std::nullopt, {"zim-serial.state"}},
      {IdentityState::ToolError, "", "", std::nullopt, "", std::nullopt, {"zim-serial.state"}},
  };
  for (const Case& c : cases) {
    IdentityRecord record{c.state, c.hid, c.uuid, "", "an error: with spaces (os error 2)"};
    record.serials = c.serials;
    record.uuid_quality = c.uuid_quality;
    std::istringstream lines(nfd_features(record));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
      const auto equals = line.find('=');
      ASSERT_NE(equals, std::string::npos) << line;
      const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
      // No prefix of its own: NFD puts it under feature.node.kubernetes.io/.
      EXPECT_EQ(name.find('/'), std::string::npos) << line;
      EXPECT_TRUE(valid_label(name, value)) << line;
      names.push_back(name);
      const std::map<std::string, std::string> values{
          {"zim-serial.hid", c.hid},
          {"zim-serial.hid-quality", c.hid_quality},
          {"zim-serial.system-uuid", c.uuid},
          {"zim-serial.uuid-quality", c.uuid_quality ? std::string(uuid_class_name(*c.uuid_quality)) : ""},
          {"zim-serial.state", std::string(state_name(c.state))}};
      EXPECT_EQ(value, values.contains(name) ? values.at(name) : "<no such label>") << line;
    }
    EXPECT_EQ(names, c.names) << state_name(c.state);
  }
}

}  // namespace
}  // namespace zim::publish

namespace zim::publish {
namespace {

// The states are named in the code once (kStates) and described once, in
// the manual page: its STATES section must list the same states in the same
// order, and the metric's HELP line, made from the table, every one of them.
TEST(Renderings, TheStatesTableIsWhatTheManualPageAndTheHelpLineName) {
  std::ifstream page(ZIM_SOURCE_DIR "/doc/zim-serial-publish.8");
  ASSERT_TRUE(page.is_open());
  std::vector<std::string> described;
  bool in_states = false, next_is_name = false;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH ")) in_states = line == ".SH STATES";
    if (!in_states) continue;
    if (next_is_name && line.starts_with(".B ")) {
      std::string name = line.substr(3);
      std::erase(name, '\\');  // "no\-serial"
      described.push_back(name);
    }
    next_is_name = line == ".TP";
  }
  std::vector<std::string> named;
  for (const StateInfo& info : kStates) named.emplace_back(info.name);
  EXPECT_EQ(described, named);

  const std::string metric = prometheus_metric(IdentityRecord{});
  const std::string help = metric.substr(0, metric.find('\n'));
  ASSERT_TRUE(help.starts_with("# HELP zim_serial_info ")) << metric;
  for (const StateInfo& info : kStates) {
    EXPECT_NE(help.find(std::string(info.name) + ": " + std::string(info.carries)), std::string::npos) << info.name;
  }
  for (const auto names : {std::span<const std::string_view>(kHidQualityNames), std::span<const std::string_view>(kUuidClassNames)}) {
    for (const std::string_view name : names) EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace zim::publish
