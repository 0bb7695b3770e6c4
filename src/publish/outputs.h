// The publisher's outputs: their names in the configuration, their default folders and the files they write.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zim::publish {

enum class Output : std::uint8_t { Report, Identity, Prometheus, Nfd, Facter };

struct OutputInfo {
  Output output;
  std::string_view key;             // its name in publish.conf and on the command line
  std::string_view default_folder;  // where its reader looks
  std::string_view file;            // the file it writes there
};

// The publisher's own folder, which systemd makes for the unit.
inline constexpr std::string_view kRuntimeFolder = "/run/zim-serial";

inline constexpr std::array<OutputInfo, 5> kOutputs{{
    {Output::Report, "report", kRuntimeFolder, "report"},
    {Output::Identity, "identity", kRuntimeFolder, "identity.json"},
    // Debian's prometheus-node-exporter reads its textfile collector here.
    {Output::Prometheus, "prometheus", "/var/lib/prometheus/node-exporter", "zim_serial.prom"},
    // node-feature-discovery's local source.
    {Output::Nfd, "nfd", "/etc/kubernetes/node-feature-discovery/features.d", "zim-serial"},
    // Facter's external facts.
    {Output::Facter, "facter", "/etc/facter/facts.d", "zim_serial.json"},
}};

// Whether a folder is kRuntimeFolder, with or without a trailing "/".
constexpr bool is_runtime_folder(std::string_view folder) {
  if (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder == kRuntimeFolder;
}

inline constexpr std::string_view kConfigPath = "/etc/zim-serial/publish.conf";

}  // namespace zim::publish
