// The files the publisher writes for each reader, rendered from the identity: JSON, the node exporter's metric, NFD's feature file.
#pragma once

#include <string>
#include <string_view>

#include "publish/identity_record.h"

namespace zim::publish {

// A JSON string literal, quotes included: '"' and '\' escaped, control
// characters as \n, \t and the like or \u00XX, bytes above 7Fh as \u00XX, so
// that the text stays ASCII.
std::string json_string(std::string_view text);

// identity.json: one object, its keys sorted, with the separators ", " and
// ": " and a line feed at the end: byte for byte what the Ansible fact prints
// for the same state (Python's json.dump with sort_keys).
std::string identity_json(const IdentityRecord& record);

// Facter's external fact: {"zim_serial": <identity.json's object>}.
std::string facter_fact(const IdentityRecord& record);

// A label value of the Prometheus text exposition format, quotes included:
// '\', '"' and line feeds escaped.
std::string prometheus_label_value(std::string_view text);

// The node exporter's textfile: the info metric zim_serial_info with its HELP
// and TYPE lines, value 1, labels hid, system_uuid and state.
std::string prometheus_metric(const IdentityRecord& record);

// node-feature-discovery's local feature file: name=value lines, which NFD
// labels under feature.node.kubernetes.io/. The hid and UUID lines only
// where derived, so that a node whose serial cannot be derived loses its hid
// label instead of carrying an empty one; the state line always.
std::string nfd_features(const IdentityRecord& record);

}  // namespace zim::publish
