// The real zim-serial-publish chrooted into a scratch root: every output on sound, damaged and missing tables beside zim-serial -r, and the faults of its folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <sys/stat.h>

#include "e2e/sample_tables.h"
#include "e2e/scratch_root.h"

namespace zim::test {
namespace {

const std::string kPublish = ZIM_SERIAL_PUBLISH_BINARY;
const std::string kTool = ZIM_SERIAL_BINARY;

// The default folders of the five outputs, and their files.
const std::string kRun = "/run/zim-serial";
const std::string kPrometheus = "/var/lib/prometheus/node-exporter";
const std::string kNfd = "/etc/kubernetes/node-feature-discovery/features.d";
const std::string kFacter = "/etc/facter/facts.d";

class Publisher : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!enter_private_namespace(why)) {
      if (namespace_required()) FAIL() << why;
      GTEST_SKIP() << "no private mount namespace: " << why;
    }
    root_ = std::make_unique<ScratchRoot>();
  }

  ScratchRoot& root() { return *root_; }

  void make_default_folders() {
    for (const std::string& folder : {kRun, kPrometheus, kNfd, kFacter}) root().make_folders(folder);
  }

  RunResult run(const std::string& binary, const std::vector<std::string>& args = {}) {
    auto result = root().run(binary, args);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().text);
    return result ? *result : RunResult{};
  }

  std::unique_ptr<ScratchRoot> root_;
};

const std::string kFact = ZIM_SOURCE_DIR "/packaging/ansible/roles/zim_serial_fact/files/zim_serial_fact.py";

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bundled tables of the made-up machine.
Tables sample_tables() {
  const auto bytes = [](const std::string& name) {
    const std::string text = file_text(ZIM_SOURCE_DIR "/sample/" + name);
    return TableFile{ByteVector(text.begin(), text.end())};
  };
  return Tables{bytes("smbios_entry_point"), bytes("DMI")};
}

std::string identity_object(const std::string& state, const std::string& hid, const std::string& uuid,
                            const std::string& cpus, const std::string& error) {
  return "{\"cpus\": " + cpus + ", \"error\": \"" + error + "\", \"hid\": \"" + hid + "\", \"state\": \"" + state +
         "\", \"system_uuid\": \"" + uuid + "\"}";
}

TEST_F(Publisher, EveryOutputHoldsTheStateOfItsTablesBesideWhatTheReportPrints) {
  ByteVector no_system = table_bytes({baseboard_structure(2, {"BRD-0001"}, 1), enclosure_structure(3, {"ENC-0003"}, 1),
                                      end_of_table()});
  Tables bad_entry_point = sound_tables();
  bad_entry_point.entry_point->bytes.assign(31, 'x');
  struct Case {
    const char* name;
    Tables tables;
    std::string state, hid, uuid;
    bool cpus;  // null unless the UUID was derived
    std::string error;
  };
  const std::vector<Case> cases{
      {"sound", sound_tables(), "ok", kSerial, kUuid, true, ""},
      {"the sample machine", sample_tables(), "ok", "1f6c748eb1c548794e8dde6452483b16", "3F8A215C9E044B7DA1620CE958B3F417",
       true, ""},
      // The walk error the serial's walk logged, after what it needs.
      {"damaged", damaged_tables(), "ok", kSerial, kUuid, true,
       "DMI structures reading error: Structure Processor with handle 1024 has invalid string index 2"},
      {"no enclosure", tables_for(3, 4, sound_structures(std::nullopt)), "no-serial", "", kUuid, true,
       "DMI: missing chassis/enclosure"},
      {"no System structure", tables_for(3, 4, no_system), "tool-error", "", "", false, "DMI contains no system-uuid"},
      {"no entry point", bad_entry_point, "tool-error", "", "", false,
       "Unable to find a SMBIOS entry point: Input did not contain a valid SMBIOS entry point"},
      {"no tables", Tables{}, "tables-missing", "", "", false,
       "Can't open /sys/firmware/dmi/tables/smbios_entry_point: No such file or directory (os error 2)"},
  };
  make_default_folders();
  const std::string cpus = cpu_count_text();
  // The Ansible fact, run by the Python of the machine on the copy of the
  // tool that zim-serial names in /zim.
  // Not in a cross build: the fact runs the tool, which only the emulator can.
  const bool python = std::filesystem::exists("/usr/bin/python3") && emulator().empty();
  if (!python && emulator().empty() && namespace_required()) ADD_FAILURE() << "no /usr/bin/python3 for the Ansible fact";
  root().write_file("/zim/zim_serial_fact.py", file_text(kFact));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"smbios_entry_point", "DMI"}) {
      std::filesystem::remove(root().host_path(std::string("/sys/firmware/dmi/tables/") + name));
    }
    root().place_tables(c.tables);
    const RunResult report = run(kTool, {"-r"});
    const RunResult published = run(kPublish);
    EXPECT_EQ(published.status, 0);
    // Byte for byte what zim-serial -r prints, in the file and on standard output.
    EXPECT_EQ(root().read_file(kRun + "/report"), report.out);
    EXPECT_EQ(published.out, report.out);

    const std::string object = identity_object(c.state, c.hid, c.uuid, c.cpus ? cpus : "null", c.error);
    EXPECT_EQ(root().read_file(kRun + "/identity.json"), object + "\n");
    // One statement of the states: the fact prints the same bytes.
    if (python) {
      const auto fact = root().run_command({"/usr/bin/env", "PATH=/zim", "/usr/bin/python3", "/zim/zim_serial_fact.py"});
      ASSERT_TRUE(fact.has_value()) << fact.error().text;
      EXPECT_EQ(fact->out, root().read_file(kRun + "/identity.json")) << fact->err;
    }
    EXPECT_EQ(root().read_file(kFacter + "/zim_serial.json"), "{\"zim_serial\": " + object + "}\n");
    const std::string metric = root().read_file(kPrometheus + "/zim_serial.prom");
    EXPECT_NE(metric.find("\n# TYPE zim_serial_info gauge\nzim_serial_info{hid=\"" + c.hid + "\",system_uuid=\"" +
                          c.uuid + "\",state=\"" + c.state + "\"} 1\n"),
              std::string::npos)
        << metric;
    std::string features;
    if (!c.hid.empty()) features += "zim-serial.hid=" + c.hid + "\n";
    if (!c.uuid.empty()) features += "zim-serial.system-uuid=" + c.uuid + "\n";
    EXPECT_EQ(root().read_file(kNfd + "/zim-serial"), features + "zim-serial.state=" + c.state + "\n");
    // The walk's log line as the tool writes it, then the state.
    const std::string state_line = "zim-serial-publish: state " + c.state + (c.error.empty() ? "" : ": " + c.error) + "\n";
    const std::string logged = c.name == std::string("damaged") ? kDamageLogged : "";
    EXPECT_EQ(published.err, logged + state_line);

    // Nothing else in the folders, and no raw serial number anywhere.
    EXPECT_EQ(root().list(kRun), (std::vector<std::string>{"identity.json", "report"}));
    for (const auto& [folder, file] : std::map<std::string, std::string>{
             {kRun, "report"}, {kRun, "identity.json"}, {kPrometheus, "zim_serial.prom"}, {kNfd, "zim-serial"},
             {kFacter, "zim_serial.json"}}) {
      const std::string text = root().read_file(folder + "/" + file);
      for (const char* raw : {"BRD-0001", "SYS-0002", "ENC-0003"}) EXPECT_EQ(text.find(raw), std::string::npos) << file;
    }
  }
}

TEST_F(Publisher, WritesWhereTheFoldersArePutAndLeavesOutReadersThatAreNotThere) {
  root().place_tables(sound_tables());
  root().make_folders(kRun);
  root().make_folders("/srv/metrics");

  // Defaults: the readers' folders that do not exist are no failure, and are not made.
  RunResult run_defaults = run(kPublish);
  EXPECT_EQ(run_defaults.status, 0) << run_defaults.err;
  EXPECT_EQ(root().list(kRun), (std::vector<std::string>{"identity.json", "report"}));
  EXPECT_EQ(root().read_file(kPrometheus + "/zim_serial.prom"), "<absent>");
  EXPECT_EQ(root().list("/etc"), std::vector<std::string>{});

  // publish.conf points one output elsewhere and turns one off.
  root().make_folders("/etc/zim-serial");
  root().write_file("/etc/zim-serial/publish.conf",
                    "# the metric beside the others\n\n  prometheus = /srv/metrics  \nidentity=off\n");
  std::filesystem::remove(root().host_path(kRun + "/identity.json"));
  RunResult configured = run(kPublish);
  EXPECT_EQ(configured.status, 0) << configured.err;
  EXPECT_EQ(root().list("/srv/metrics"), std::vector<std::string>{"zim_serial.prom"});
  EXPECT_EQ(root().list(kRun), std::vector<std::string>{"report"});

  // The DaemonSet's form: the feature file alone into the folder named,
  // publish.conf unread, the report on standard output for the pod's log.
  root().make_folders("/host/features.d");
  std::filesystem::remove(root().host_path(kRun + "/report"));
  RunResult nfd_only = run(kPublish, {"nfd=/host/features.d"});
  EXPECT_EQ(nfd_only.status, 0) << nfd_only.err;
  EXPECT_EQ(root().list("/host/features.d"), std::vector<std::string>{"zim-serial"});
  EXPECT_EQ(root().list(kRun), std::vector<std::string>{});
  EXPECT_EQ(nfd_only.out, run(kTool, {"-r"}).out);
}

TEST_F(Publisher, AFolderThatCannotTakeTheFileLeavesTheOldOneWholeAndNamesThePath) {
  root().place_tables(sound_tables());
  const std::string old_text = "hid = \"old\"\n";
  struct Case {
    const char* name;
    std::function<void(ScratchRoot&)> prepare;  // the folder /out, with its old report where it has one
    std::string message;                        // a line of standard error
    std::string left;                           // what /out/report holds afterwards
  };
  const auto old_report = [&](ScratchRoot& r) { r.write_file("/out/report", old_text); };
  const std::vector<Case> cases{
      {"missing", [](ScratchRoot&) {},
       "Error: Can't open the folder /out\n\nCaused by:\n    No such file or directory (os error 2)\n", "<absent>"},
      {"read-only",
       [&](ScratchRoot& r) {
         r.mount_tmpfs("/out", "mode=0755");
         old_report(r);
         r.remount_read_only("/out");
       },
       "Error: Can't write /out/report\n\nCaused by:\n    Read-only file system (os error 30)\n", old_text},
      {"full",
       [&](ScratchRoot& r) {
         // One page, taken by the old report's page: the new one's first write fails.
         r.mount_tmpfs("/out", "mode=0755,size=4k");
         old_report(r);
       },
       "Error: Can't write /out/report\n\nCaused by:\n    No space left on device (os error 28)\n", old_text},
      {"group may write",
       [&](ScratchRoot& r) {
         r.make_folders("/out", 0775);
         old_report(r);
       },
       "Error: Refused /out: not owned by root, or group or others may write it\n", old_text},
      {"a symlink in the file's place",
       [&](ScratchRoot& r) {
         r.make_folders("/out");
         r.make_folders("/elsewhere");
         r.write_file("/elsewhere/target", old_text);
         r.symlink("../elsewhere/target", "/out/report");
       },
       "Error: Refused /out/report: a symlink, not a regular file; left as it is\n", old_text},
      {"a symlink in the folder's place",
       [&](ScratchRoot& r) {
         r.make_folders("/elsewhere");
         r.write_file("/elsewhere/report", old_text);
         r.symlink("elsewhere", "/out");
       },
       "Error: Refused /out: a symlink in its path\n", old_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_ = std::make_unique<ScratchRoot>();
    root().place_tables(sound_tables());
    root().make_folders("/fine");
    c.prepare(root());
    const RunResult result = run(kPublish, {"report=/out", "identity=/fine"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(root().read_file("/out/report"), c.left);
    // No new file left behind; a symlink's target untouched.
    EXPECT_EQ(root().read_file("/out/.report.new"), "<absent>");
    for (const std::string& name : root().list("/elsewhere")) EXPECT_EQ(root().read_file("/elsewhere/" + name), old_text);
    // The other output is written all the same, and the report still printed.
    EXPECT_NE(root().read_file("/fine/identity.json").find("\"state\": \"ok\""), std::string::npos);
    EXPECT_EQ(result.out, run(kTool, {"-r"}).out);
  }
}

TEST_F(Publisher, AWrongCommandLineOrConfigurationWritesNothing) {
  root().place_tables(sound_tables());
  make_default_folders();
  root().make_folders("/etc/zim-serial");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string config;  // publish.conf, where the arguments are none
    mode_t config_mode;
    std::string message;
  };
  const std::vector<Case> cases{
      {"unknown output", {"metrics=/run/zim-serial"}, "", 0644, "Error: not an output and its folder: \"metrics=/run/zim-serial\"\n"},
      {"relative folder", {"report=run"}, "", 0644, "Error: not an absolute path: \"run\"\n"},
      {"dot-dot in the folder", {"report=/run/../etc"}, "", 0644, "Error: not an absolute path: \"/run/../etc\"\n"},
      {"output twice", {"report=/run", "report=/tmp"}, "", 0644, "Error: output named twice: report\n"},
      {"unknown option", {"--withdrawn"}, "", 0644, "Error: not an option here: \"--withdrawn\"\n"},
      {"withdrawal of an unknown output", {"--withdraw", "metrics=/run"}, "", 0644,
       "Error: not an output and its folder: \"metrics=/run\"\n"},
      {"configuration: unknown output", {}, "report = off\nmetric = /run\n", 0644,
       "Error: /etc/zim-serial/publish.conf line 2: unknown output \"metric\"\n"},
      {"configuration: neither folder nor off", {}, "facter = no\n", 0644,
       "Error: /etc/zim-serial/publish.conf line 1: not an absolute path or off: \"no\"\n"},
      {"configuration: no equals sign", {}, "facter /etc\n", 0644,
       "Error: /etc/zim-serial/publish.conf line 1: not KEY = FOLDER or KEY = off\n"},
      {"configuration that others may write", {}, "facter = off\n", 0666,
       "Error: /etc/zim-serial/publish.conf: refused: not a regular file owned by root that only root may write\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root().write_file("/etc/zim-serial/publish.conf", c.config, c.config_mode);
    const RunResult result = run(kPublish, c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.substr(0, c.message.size()), c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(root().list(kRun), std::vector<std::string>{});
  }
}

TEST_F(Publisher, WithdrawingRemovesWhatWasPublishedAndNothingElse) {
  root().place_tables(sound_tables());
  const std::vector<std::pair<std::string, std::string>> files{
      {kRun, "report"}, {kRun, "identity.json"}, {kPrometheus, "zim_serial.prom"}, {kNfd, "zim-serial"},
      {kFacter, "zim_serial.json"}};

  // A machine that never published: no folders, then empty folders.
  for (int pass = 0; pass < 2; ++pass) {
    const RunResult never = run(kPublish, {"--withdraw"});
    EXPECT_EQ(never.status, 0);
    EXPECT_EQ(never.out + never.err, "");
    make_default_folders();
  }

  // Published by default, beside files of other programs.
  root().write_file(kPrometheus + "/other.prom", "other 1\n");
  root().write_file(kFacter + "/other.json", "{}\n");
  EXPECT_EQ(run(kPublish).status, 0);
  const RunResult withdrawn = run(kPublish, {"--withdraw"});
  EXPECT_EQ(withdrawn.status, 0);
  EXPECT_EQ(withdrawn.out + withdrawn.err, "");
  for (const auto& [folder, file] : files) EXPECT_EQ(root().read_file(folder + "/" + file), "<absent>") << file;
  EXPECT_EQ(root().list(kRun), std::vector<std::string>{});
  EXPECT_EQ(root().list(kPrometheus), std::vector<std::string>{"other.prom"});
  EXPECT_EQ(root().list(kFacter), std::vector<std::string>{"other.json"});

  // publish.conf's selection: an output turned off is not withdrawn, one
  // pointed elsewhere is withdrawn there.
  root().make_folders("/srv/metrics");
  EXPECT_EQ(run(kPublish, {"prometheus=/srv/metrics", "facter=" + kFacter}).status, 0);
  root().make_folders("/etc/zim-serial");
  root().write_file("/etc/zim-serial/publish.conf", "prometheus = /srv/metrics\nfacter = off\n");
  EXPECT_EQ(run(kPublish, {"--withdraw"}).status, 0);
  EXPECT_EQ(root().list("/srv/metrics"), std::vector<std::string>{});
  EXPECT_NE(root().read_file(kFacter + "/zim_serial.json"), "<absent>");

  // The command line's outputs alone, publish.conf unread.
  EXPECT_EQ(run(kPublish, {"--withdraw", "facter=" + kFacter}).status, 0);
  EXPECT_EQ(root().list(kFacter), std::vector<std::string>{"other.json"});
}

TEST_F(Publisher, WithdrawingRefusesWhatIsNotThePublishersOwnAndNamesIt) {
  const std::string old_text = "hid = \"old\"\n";
  struct Case {
    const char* name;
    std::function<void(ScratchRoot&)> prepare;  // the folder /out, with what stands at /out/report
    std::string message;
    std::vector<std::string> left;  // what /out holds afterwards
  };
  const std::vector<Case> cases{
      {"a symlink in the file's place",
       [&](ScratchRoot& r) {
         r.make_folders("/out");
         r.write_file("/out/other", old_text);
         r.symlink("../elsewhere/target", "/out/report");
       },
       "Error: Refused /out/report: a symlink, not a regular file; left as it is\n", {"other", "report"}},
      {"a FIFO in the file's place",
       [&](ScratchRoot& r) {
         r.make_folders("/out");
         ASSERT_EQ(::mkfifo(r.host_path("/out/report").c_str(), 0644), 0);
       },
       "Error: Refused /out/report: a FIFO, not a regular file; left as it is\n", {"report"}},
      {"a directory in the file's place", [&](ScratchRoot& r) { r.make_folders("/out/report"); },
       "Error: Refused /out/report: a directory, not a regular file; left as it is\n", {"report"}},
      {"a folder that group may write",
       [&](ScratchRoot& r) {
         r.make_folders("/out", 0775);
         r.write_file("/out/report", old_text);
       },
       "Error: Refused /out: not owned by root, or group or others may write it\n", {"report"}},
      {"a symlink in the folder's place",
       [&](ScratchRoot& r) {
         r.make_folders("/elsewhere");
         r.symlink("elsewhere", "/out");
       },
       // /out lists what the symlink leads to.
       "Error: Refused /out: a symlink in its path\n", {"report", "target"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_ = std::make_unique<ScratchRoot>();
    root().place_tables(sound_tables());
    root().make_folders("/elsewhere");
    root().write_file("/elsewhere/target", old_text);
    root().write_file("/elsewhere/report", old_text);
    root().make_folders("/fine");
    root().write_file("/fine/identity.json", old_text);
    c.prepare(root());
    const RunResult result = run(kPublish, {"--withdraw", "report=/out", "identity=/fine"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(root().list("/out"), c.left);
    // What a symlink leads to is untouched; the other output is withdrawn.
    EXPECT_EQ(root().list("/elsewhere"), (std::vector<std::string>{"report", "target"}));
    for (const std::string& name : root().list("/elsewhere")) EXPECT_EQ(root().read_file("/elsewhere/" + name), old_text);
    EXPECT_EQ(root().list("/fine"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zim::test
