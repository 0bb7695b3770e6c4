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

// The verdicts' names, "" where the value was not derived.
std::string_view hid_quality_text(const IdentityRecord& record);
std::string_view uuid_quality_text(const IdentityRecord& record);

// identity.json: one object with the separators ", " and ": " and a line
// feed at the end, its keys in this order: state, hid, system_uuid, cpus,
// error, hid_quality, uuid_quality, serials ({"baseboard", "system",
// "enclosure"}: each its class, "" where the hid was not derived). The
// Ansible fact takes these bytes from zim-serial-publish --print-identity.
std::string identity_json(const IdentityRecord& record);

// Facter's external fact: {"zim_serial": <identity.json's object>}, from
// identity.json's bytes (rendered once for both).
std::string facter_fact(std::string_view identity);

// A label value of the Prometheus text exposition format, quotes included:
// '\', '"' and line feeds escaped.
std::string prometheus_label_value(std::string_view text);

// The node exporter's textfile: the info metric zim_serial_info with its HELP
// and TYPE lines, value 1, labels hid, system_uuid, state, hid_quality and
// uuid_quality, in that order.
std::string prometheus_metric(const IdentityRecord& record);

// node-feature-discovery's local feature file: name=value lines, which NFD
// labels under feature.node.kubernetes.io/. The hid and UUID lines, each
// followed by its quality's, only where derived, so that a node whose serial
// cannot be derived loses its hid labels instead of carrying empty ones; the
// state line always.
std::string nfd_features(const IdentityRecord& record);

}  // namespace zim::publish
