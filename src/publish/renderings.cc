#include "publish/renderings.h"

#include <array>

namespace zim::publish {
namespace {

void append_hex_escape(std::string& out, unsigned char byte) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  out += "\\u00";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

// The length of the well-formed UTF-8 sequence that `text` opens (RFC 3629:
// shortest form, no surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the bounds of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

void append_member(std::string& out, std::string_view key, std::string_view json_value) {
  if (out.size() > 1) out += ", ";
  out += json_string(key);
  out += ": ";
  out += json_value;
}

template <class Value, class Name>
std::string_view name_or_empty(const std::optional<Value>& value, Name name) {
  return value ? name(*value) : std::string_view{};
}

// The object alone, without a line feed.
std::string identity_object(const IdentityRecord& record) {
  std::string out = "{";
  append_member(out, "state", json_string(state_name(record.state)));
  append_member(out, "hid", json_string(record.hid));
  append_member(out, "system_uuid", json_string(record.system_uuid));
  append_member(out, "cpus", record.cpus.empty() ? std::string_view("null") : std::string_view(record.cpus));
  append_member(out, "error", json_string(record.error));
  append_member(out, "hid_quality", json_string(hid_quality_text(record)));
  append_member(out, "uuid_quality", json_string(uuid_quality_text(record)));
  const auto serial = [&](SerialClass SerialClasses::*which) {
    return json_string(record.serials ? serial_class_name((*record.serials).*which) : std::string_view{});
  };
  std::string serials = "{";
  append_member(serials, "baseboard", serial(&SerialClasses::baseboard));
  append_member(serials, "system", serial(&SerialClasses::system));
  append_member(serials, "enclosure", serial(&SerialClasses::enclosure));
  serials += '}';
  append_member(out, "serials", serials);
  out += '}';
  return out;
}

// "a, b or c".
template <std::size_t N>
std::string listed(const std::array<std::string_view, N>& names) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += i + 1 == N ? " or " : ", ";
    out += names[i];
  }
  return out;
}

// The HELP line, from the tables of the states and the verdicts; the manual
// page says more.
std::string metric_help() {
  std::string out =
      "# HELP zim_serial_info The machine's identity from its SMBIOS tables: hid (the machine serial), system_uuid, "
      "state (";
  for (const StateInfo& info : kStates) {
    if (info.state != kStates.front().state) out += "; ";
    out += info.name;
    out += ": ";
    out += info.carries;
  }
  out += "), hid_quality (";
  out += listed(kHidQualityNames);
  out += ") and uuid_quality (";
  out += listed(kUuidClassNames);
  out += "), empty where not derived. See zim-serial-publish(8).\n";
  return out;
}

}  // namespace

std::string_view hid_quality_text(const IdentityRecord& record) {
  return record.serials ? hid_quality_name(hid_quality(*record.serials)) : std::string_view{};
}

std::string_view uuid_quality_text(const IdentityRecord& record) {
  return name_or_empty(record.uuid_quality, uuid_class_name);
}

// Above 7Fh: well-formed UTF-8 goes out as it is, and any other byte as the
// character of its value (\u00XX, as if Latin-1), so that the text is always
// valid JSON and every byte still shows.
std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Runs of characters that go out as they are are appended whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c != '"' && c != '\\' && byte >= 0x20 && byte <= 0x7F) continue;
    if (byte > 0x7F) {
      if (const std::size_t length = utf8_sequence_length(text.substr(i)); length > 0) {
        i += length - 1;
        continue;
      }
    }
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: append_hex_escape(out, byte);  // below 20h, or not UTF-8
    }
  }
  out.append(text.substr(run));
  out += '"';
  return out;
}

std::string identity_json(const IdentityRecord& record) { return identity_object(record) + "\n"; }

std::string facter_fact(std::string_view identity) {
  std::string out = "{\"zim_serial\": ";
  out += identity.substr(0, identity.size() - 1);
  out += "}\n";
  return out;
}

std::string prometheus_label_value(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string prometheus_metric(const IdentityRecord& record) {
  // An info metric: its value is always 1 and its labels carry the
  // information. The state is the label an alert rule keys on:
  // zim_serial_info{state!="ok"} lists the machines without a derived hid.
  std::string out = metric_help();
  out += "# TYPE zim_serial_info gauge\nzim_serial_info{hid=";
  out += prometheus_label_value(record.hid);
  out += ",system_uuid=";
  out += prometheus_label_value(record.system_uuid);
  out += ",state=";
  out += prometheus_label_value(state_name(record.state));
  out += ",hid_quality=";
  out += prometheus_label_value(hid_quality_text(record));
  out += ",uuid_quality=";
  out += prometheus_label_value(uuid_quality_text(record));
  out += "} 1\n";
  return out;
}

std::string nfd_features(const IdentityRecord& record) {
  // Names without a prefix of their own: NFD puts them under
  // feature.node.kubernetes.io/, a namespace it always allows. Every value is
  // 32 hexadecimal digits or a name of a state or a verdict, within the
  // label rules. Each verdict follows the value it judges, and only where
  // that value is derived.
  std::string out;
  if (!record.hid.empty()) {
    out += "zim-serial.hid=" + record.hid + "\n";
    out += "zim-serial.hid-quality=";
    out += hid_quality_text(record);
    out += '\n';
  }
  if (!record.system_uuid.empty()) {
    out += "zim-serial.system-uuid=" + record.system_uuid + "\n";
    out += "zim-serial.uuid-quality=";
    out += uuid_quality_text(record);
    out += '\n';
  }
  out += "zim-serial.state=";
  out += state_name(record.state);
  out += '\n';
  return out;
}

}  // namespace zim::publish
