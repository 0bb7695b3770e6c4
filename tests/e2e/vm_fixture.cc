#include "e2e/vm_fixture.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace zim::test {
namespace {

// The part of JSON that expected.json uses: objects, arrays, strings, integers,
// true, false and null. Numbers with a fraction or an exponent are refused.
struct Json {
  enum class Kind { Null, Bool, Integer, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  long long integer = 0;
  std::string text;
  std::vector<Json> items;        // array elements, or object values
  std::vector<std::string> keys;  // object keys, beside their values in items

  const Json* member(const std::string& key) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &items[i];
    }
    return nullptr;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& input) : input_(input) {}

  std::expected<Json, std::string> document() {
    auto value = this->value(0);
    if (!value) return value;
    skip_blanks();
    if (at_ < input_.size()) return fail("text after the value");
    return value;
  }

 private:
  static constexpr int kMaxDepth = 32;

  std::unexpected<std::string> fail(const std::string& what) const {
    return std::unexpected(what + " at byte " + std::to_string(at_));
  }

  void skip_blanks() {
    while (at_ < input_.size() && (input_[at_] == ' ' || input_[at_] == '\n' || input_[at_] == '\r' || input_[at_] == '\t')) {
      ++at_;
    }
  }

  bool take(char c) {
    skip_blanks();
    if (at_ < input_.size() && input_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool take_word(const std::string& word) {
    if (input_.compare(at_, word.size(), word) != 0) return false;
    at_ += word.size();
    return true;
  }

  std::expected<Json, std::string> value(int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    skip_blanks();
    if (at_ >= input_.size()) return fail("end of text where a value belongs");
    Json json;
    const char c = input_[at_];
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      json.kind = object ? Json::Kind::Object : Json::Kind::Array;
      ++at_;
      if (take(object ? '}' : ']')) return json;
      do {
        if (object) {
          skip_blanks();
          auto key = string();
          if (!key) return std::unexpected(key.error());
          if (!take(':')) return fail("no ':' after a key");
          json.keys.push_back(std::move(*key));
        }
        auto item = value(depth + 1);
        if (!item) return item;
        json.items.push_back(std::move(*item));
      } while (take(','));
      if (!take(object ? '}' : ']')) return fail(object ? "no '}'" : "no ']'");
      return json;
    }
    if (c == '"') {
      auto text = string();
      if (!text) return std::unexpected(text.error());
      json.kind = Json::Kind::String;
      json.text = std::move(*text);
      return json;
    }
    for (const bool word : {true, false}) {
      if (take_word(word ? "true" : "false")) {
        json.kind = Json::Kind::Bool;
        json.boolean = word;
        return json;
      }
    }
    if (take_word("null")) return json;
    const char* begin = input_.data() + at_;
    const char* end = input_.data() + input_.size();
    const auto [stop, error] = std::from_chars(begin, end, json.integer);
    if (error != std::errc{} || (stop < end && (*stop == '.' || *stop == 'e' || *stop == 'E'))) {
      return fail("not a value this reader knows");
    }
    at_ += static_cast<std::size_t>(stop - begin);
    json.kind = Json::Kind::Integer;
    return json;
  }

  std::expected<unsigned, std::string> hex4() {
    if (input_.size() - at_ < 4) return fail("short \\u escape");
    unsigned code = 0;
    const auto [stop, error] = std::from_chars(input_.data() + at_, input_.data() + at_ + 4, code, 16);
    if (error != std::errc{} || stop != input_.data() + at_ + 4) return fail("bad \\u escape");
    at_ += 4;
    return code;
  }

  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // A string whose opening quote is at the read position.
  std::expected<std::string, std::string> string() {
    if (at_ >= input_.size() || input_[at_] != '"') return fail("no string");
    ++at_;
    std::string out;
    while (at_ < input_.size()) {
      const char c = input_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= input_.size()) break;
      const char escape = input_[at_++];
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto code = hex4();
          if (!code) return std::unexpected(code.error());
          unsigned point = *code;
          if (point >= 0xD800 && point < 0xDC00) {
            if (!take_word("\\u")) return fail("lone high surrogate");
            auto low = hex4();
            if (!low) return std::unexpected(low.error());
            if (*low < 0xDC00 || *low >= 0xE000) return fail("bad low surrogate");
            point = 0x10000 + ((point - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, point);
          break;
        }
        default: return fail("unknown escape");
      }
    }
    return fail("unterminated string");
  }

  const std::string& input_;
  std::size_t at_ = 0;
};

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected("cannot open " + path.string());
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::unexpected("cannot read " + path.string());
  return bytes;
}

// Table files as the kernel exports them: readable by root alone.
TableFile exported(const std::string& bytes) {
  return TableFile{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 0400};
}

const Json* typed(const Json& object, const std::string& key, Json::Kind kind) {
  const Json* value = object.member(key);
  return value != nullptr && value->kind == kind ? value : nullptr;
}

std::expected<VmCase, std::string> read_case(const Json& json) {
  VmCase c;
  const Json* name = typed(json, "name", Json::Kind::String);
  const Json* args = typed(json, "args", Json::Kind::Array);
  const Json* user = typed(json, "user", Json::Kind::String);
  const Json* out = typed(json, "stdout", Json::Kind::String);
  const Json* err = typed(json, "stderr", Json::Kind::String);
  const Json* status = typed(json, "status", Json::Kind::Integer);
  if (name == nullptr || args == nullptr || user == nullptr || out == nullptr || err == nullptr || status == nullptr) {
    return std::unexpected("a case lacks name, args, user, stdout, stderr or status");
  }
  c.name = name->text;
  for (const Json& arg : args->items) {
    if (arg.kind != Json::Kind::String) return std::unexpected(c.name + ": an argument is no string");
    c.args.push_back(arg.text);
  }
  if (user->text != "root" && user->text != "nobody") return std::unexpected(c.name + ": unknown user " + user->text);
  c.unprivileged = user->text == "nobody";
  c.out = out->text;
  c.err = err->text;
  c.status = static_cast<int>(status->integer);
  const Json* cpu_dependent = typed(json, "cpu_dependent", Json::Kind::Bool);
  c.cpu_dependent = cpu_dependent != nullptr && cpu_dependent->boolean;
  return c;
}

}  // namespace

std::vector<std::filesystem::path> vm_fixture_folders() {
  std::vector<std::filesystem::path> folders;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(ZIM_SOURCE_DIR "/tests/fixtures/vm", error)) {
    if (entry.is_directory()) folders.push_back(entry.path());
  }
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
  auto json = JsonReader(*text).document();
  if (!json) return std::unexpected(where + json.error());
  const Json* cpus = typed(*json, "cpus", Json::Kind::Integer);
  const Json* cases = typed(*json, "cases", Json::Kind::Array);
  if (cpus == nullptr || cases == nullptr || cpus->integer < 1) {
    return std::unexpected(where + "no \"cpus\" count or no \"cases\" list");
  }
  VmFixture fixture;
  fixture.tables = Tables{exported(*entry_point), exported(*table)};
  fixture.cpus = static_cast<unsigned>(cpus->integer);
  for (const Json& item : cases->items) {
    if (item.kind != Json::Kind::Object) return std::unexpected(where + "a case is no object");
    auto c = read_case(item);
    if (!c) return std::unexpected(where + c.error());
    fixture.cases.push_back(std::move(*c));
  }
  return fixture;
}

}  // namespace zim::test
