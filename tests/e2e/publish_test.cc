// The real zim-serial-publish chrooted into a scratch root: every output on sound, damaged and missing tables beside zim-serial -r, and the faults of its folders.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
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

  RunResult run(const std::string& binary, const std::vector<std::string>& args = {}, Stream out = Stream::Capture) {
    auto result = root().run(binary, args, out);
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

// The verdicts: the hid's and the UUID's quality, then each serial's class,
// baseboard, system, enclosure ("" where not derived).
struct Verdicts {
  std::string hid, uuid;
  std::array<std::string, 3> serials;
};
const Verdicts kNotDerived{"", "", {"", "", ""}};

std::string identity_object(const std::string& state, const std::string& hid, const std::string& uuid,
                            const std::string& cpus, const std::string& error, const Verdicts& verdicts) {
  return "{\"state\": \"" + state + "\", \"hid\": \"" + hid + "\", \"system_uuid\": \"" + uuid +
         "\", \"cpus\": " + cpus + ", \"error\": \"" + error + "\", \"hid_quality\": \"" + verdicts.hid +
         "\", \"uuid_quality\": \"" + verdicts.uuid + "\", \"serials\": {\"baseboard\": \"" + verdicts.serials[0] +
         "\", \"system\": \"" + verdicts.serials[1] + "\", \"enclosure\": \"" + verdicts.serials[2] + "\"}}";
}

// The info metric's sample line.
std::string metric_line(const std::string& state, const std::string& hid, const std::string& uuid,
                        const Verdicts& verdicts) {
  return "zim_serial_info{hid=\"" + hid + "\",system_uuid=\"" + uuid + "\",state=\"" + state + "\",hid_quality=\"" +
         verdicts.hid + "\",uuid_quality=\"" + verdicts.uuid + "\"} 1\n";
}

// The feature file: the hid and UUID lines where derived, each with its
// quality, then the state.
std::string feature_file(const std::string& state, const std::string& hid, const std::string& uuid,
                         const Verdicts& verdicts) {
  std::string features;
  if (!hid.empty()) features += "zim-serial.hid=" + hid + "\nzim-serial.hid-quality=" + verdicts.hid + "\n";
  if (!uuid.empty()) features += "zim-serial.system-uuid=" + uuid + "\nzim-serial.uuid-quality=" + verdicts.uuid + "\n";
  return features + "zim-serial.state=" + state + "\n";
}

TEST_F(Publisher, EveryOutputHoldsTheStateOfItsTablesBesideWhatTheReportPrints) {
  ByteVector no_system = table_bytes({baseboard_structure(2, {"BRD-0001"}, 1), enclosure_structure(3, {"ENC-0003"}, 1),
                                      end_of_table()});
  Tables bad_entry_point = sound_tables();
  bad_entry_point.entry_point->bytes.assign(31, 'x');
  Tables table_directory = sound_tables();
  table_directory.table = TableFile{{}, 0755, true};

  struct Case {
    const char* name;
    Tables tables;
    std::string state, hid, uuid;
    bool cpus;  // null unless the UUID was derived
    std::string error;
    Verdicts verdicts;
  };
  const Verdicts strong{"strong", "informative", {"informative", "informative", "informative"}};
  const Verdicts uuid_only{"", "informative", {"", "", ""}};
  const std::vector<Case> cases{
      {"sound", sound_tables(), "ok", kSerial, kUuid, true, "", strong},
      {"the sample machine", sample_tables(), "ok", "1f6c748eb1c548794e8dde6452483b16", "3F8A215C9E044B7DA1620CE958B3F417",
       true, "", strong},
      // The walk error the serial's walk logged, after what it needs.
      {"damaged", damaged_tables(), "ok", kSerial, kUuid, true,
       "DMI structures reading error: Structure Processor with handle 1024 has invalid string index 2", strong},
      {"no enclosure", tables_for(3, 4, sound_structures(std::nullopt)), "no-serial", "", kUuid, true,
       "DMI: missing chassis/enclosure", uuid_only},
      // The walk error, then why the serial failed.
      {"damaged, no enclosure", damaged_tables(std::nullopt), "no-serial", "", kUuid, true,
       "DMI structures reading error: Structure Processor with handle 1024 has invalid string index 2; "
       "DMI: missing chassis/enclosure", uuid_only},
      {"no System structure", tables_for(3, 4, no_system), "tool-error", "", "", false, "DMI contains no system-uuid",
       kNotDerived},
      {"no entry point", bad_entry_point, "tool-error", "", "", false,
       "Unable to find a SMBIOS entry point: Input did not contain a valid SMBIOS entry point", kNotDerived},
      {"no tables", Tables{}, "tables-missing", "", "", false,
       "Can't open /sys/firmware/dmi/tables/smbios_entry_point: No such file or directory (os error 2)", kNotDerived},
      // There, but not to be read: no container's missing tables.
      {"a folder in the table's place", table_directory, "tool-error", "", "", false,
       "Unable to read /sys/firmware/dmi/tables/DMI: Is a directory (os error 21)", kNotDerived},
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
      std::filesystem::remove_all(root().host_path(std::string("/sys/firmware/dmi/tables/") + name));
    }
    root().place_tables(c.tables);
    const RunResult report = run(kTool, {"-r"});
    const RunResult published = run(kPublish);
    EXPECT_EQ(published.status, 0);
    // Byte for byte what zim-serial -r prints, in the file and on standard output.
    EXPECT_EQ(root().read_file(kRun + "/report"), report.out);
    EXPECT_EQ(published.out, report.out);

    const std::string object =
        identity_object(c.state, c.hid, c.uuid, c.cpus ? cpus : "null", c.error, c.verdicts);
    EXPECT_EQ(root().read_file(kRun + "/identity.json"), object + "\n");
    // --print-identity: the same bytes, and no file touched.
    const RunResult printed = run(kPublish, {"--print-identity"});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, object + "\n");
    EXPECT_EQ(printed.err, std::string(c.name).starts_with("damaged") ? kDamageLogged : "");
    // One statement of the states: the fact, reading zim-serial -r where no
    // publisher is installed, gives the same state and values.
    if (python) {
      const auto fact = root().run_command({"/usr/bin/env", "PATH=/zim", "/usr/bin/python3", "/zim/zim_serial_fact.py"});
      ASSERT_TRUE(fact.has_value()) << fact.error().text;
      const auto fact_object = nlohmann::json::parse(fact->out, nullptr, false);
      ASSERT_FALSE(fact_object.is_discarded()) << fact->out << fact->err;
      const auto published_object = nlohmann::json::parse(object);
      for (const char* key : {"state", "hid", "system_uuid", "cpus", "error"}) {
        EXPECT_EQ(fact_object[key], published_object[key]) << key << ": " << fact->out;
      }
    }
    EXPECT_EQ(root().read_file(kFacter + "/zim_serial.json"), "{\"zim_serial\": " + object + "}\n");
    const std::string metric = root().read_file(kPrometheus + "/zim_serial.prom");
    EXPECT_NE(metric.find("\n# TYPE zim_serial_info gauge\n" + metric_line(c.state, c.hid, c.uuid, c.verdicts)),
              std::string::npos)
        << metric;
    EXPECT_EQ(root().read_file(kNfd + "/zim-serial"), feature_file(c.state, c.hid, c.uuid, c.verdicts));
    // The walk's log line as the tool writes it, then the state.
    const std::string state_line = "zim-serial-publish: state " + c.state + (c.error.empty() ? "" : ": " + c.error) + "\n";
    const std::string logged = std::string(c.name).starts_with("damaged") ? kDamageLogged : "";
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
  const std::string state_line = "zim-serial-publish: state ok\n";
  const std::string left_out = "zim-serial-publish: prometheus left out: no folder " + kPrometheus +
                               "\nzim-serial-publish: nfd left out: no folder " + kNfd +
                               "\nzim-serial-publish: facter left out: no folder " + kFacter + "\n";

  // Without /run, nothing at all: no failure, but said.
  RunResult nothing = run(kPublish);
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.err, "zim-serial-publish: report left out: no folder " + kRun +
                             "\nzim-serial-publish: identity left out: no folder " + kRun + "\n" + left_out +
                             "zim-serial-publish: no output written\n" + state_line);

  // Defaults: the publisher's own folder is made as the unit's would be
  // (the umask playing no part); the readers' folders that do not exist
  // are no failure, are not made, and are named.
  root().make_folders("/run");
  root().make_folders("/srv/metrics");
  const mode_t umask = ::umask(077);
  RunResult run_defaults = run(kPublish);
  ::umask(umask);
  EXPECT_EQ(run_defaults.status, 0) << run_defaults.err;
  EXPECT_EQ(run_defaults.err, left_out + state_line);
  EXPECT_EQ(root().list(kRun), (std::vector<std::string>{"identity.json", "report"}));
  struct stat folder {};
  ASSERT_EQ(::lstat(root().host_path(kRun).c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode, S_IFDIR | 0755);
  EXPECT_EQ(folder.st_uid, 0U);
  EXPECT_EQ(root().read_file(kPrometheus + "/zim_serial.prom"), "<absent>");
  EXPECT_EQ(root().list("/etc"), std::vector<std::string>{});

  // publish.conf points one output elsewhere and turns one off, however
  // its lines end and whether or not a byte-order mark opens it.
  root().make_folders("/etc/zim-serial");
  for (const std::string& config :
       {std::string("# the metric beside the others\n\n  prometheus = /srv/metrics  \nidentity=off\n"),
        std::string("# the metric beside the others\r\n\r\n  prometheus = /srv/metrics  \r\nidentity=off\r\n"),
        std::string("\xef\xbb\xbfprometheus = /srv/metrics\nidentity=off")}) {
    SCOPED_TRACE(config);
    root().write_file("/etc/zim-serial/publish.conf", config);
    std::filesystem::remove(root().host_path(kRun + "/identity.json"));
    std::filesystem::remove(root().host_path("/srv/metrics/zim_serial.prom"));
    RunResult configured = run(kPublish);
    EXPECT_EQ(configured.status, 0) << configured.err;
    EXPECT_EQ(root().list("/srv/metrics"), std::vector<std::string>{"zim_serial.prom"});
    EXPECT_EQ(root().list(kRun), std::vector<std::string>{"report"});
  }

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

// Gives a file or folder to user and group 1000; false where this process
// cannot (a user namespace that maps only its own user).
bool give_away(ScratchRoot& root, const std::string& path) {
  return ::lchown(root.host_path(path).c_str(), 1000, 1000) == 0;
}

TEST_F(Publisher, AFolderTakesTheNewFileWholeOrLeavesTheOldOneAndSaysWhy) {
  const std::string old_text = "hid = \"old\"\n";
  const std::string kNew = "<new>";
  bool unarranged = false;  // a case that cannot be set up here
  struct Case {
    const char* name;
    std::function<void(ScratchRoot&)> prepare;  // the folder /out, with its old report where it has one
    std::string message;                        // a line of standard error; none where all went well
    std::string left;                           // what /out/report holds afterwards (kNew: the new report)
    std::vector<std::string> hidden = {};       // the hidden names /out keeps
    Stream out = Stream::Capture;
  };
  const auto old_report = [&](ScratchRoot& r) { r.write_file("/out/report", old_text); };
  const auto folder_and_report = [&](ScratchRoot& r) {
    r.make_folders("/out");
    old_report(r);
  };
  const mode_t umask = ::umask(022);
  ::umask(umask);
  const std::vector<Case> cases{
      {"sound", folder_and_report, "", kNew},
      // What killed runs left, under this version's names and the fixed
      // one of earlier versions, is no hindrance and goes.
      {"new files that killed runs left",
       [&](ScratchRoot& r) {
         folder_and_report(r);
         r.write_file("/out/.report.new", "hid");
         r.write_file("/out/.report.0123456789abcdef.new", "");
       },
       "", kNew},
      // Not a file of ours: left, and in nobody's way.
      {"a folder at the earlier versions' new name",
       [&](ScratchRoot& r) {
         folder_and_report(r);
         r.make_folders("/out/.report.new");
       },
       "", kNew, {".report.new"}},
      {"under umask 077",
       [&](ScratchRoot& r) {
         folder_and_report(r);
         ::umask(077);
       },
       "", kNew},
      // The report is not printed, and the files are still written.
      {"standard output on /dev/full", folder_and_report,
       "Error: Can't write standard output\n\nCaused by:\n    No space left on device (os error 28)\n", kNew, {},
       Stream::DevFull},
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
      {"owned by another user",
       [&](ScratchRoot& r) {
         folder_and_report(r);
         unarranged = !give_away(r, "/out");
       },
       "Error: Refused /out: not owned by root, or group or others may write it\n", old_text},
      {"a folder in the file's place",
       [&](ScratchRoot& r) {
         r.make_folders("/out/report");
         r.write_file("/out/report/inside", old_text);
       },
       // A folder reads as nothing; what is in it stays (below).
       "Error: Refused /out/report: a directory, not a regular file; left as it is\n", "", {}},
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
  // Each case through the command line, and through publish.conf naming the same folders.
  const std::string config = "report = /out\nidentity = /fine\nprometheus = off\nnfd = off\nfacter = off\n";
  for (const bool configured : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (configured ? ", in publish.conf" : ", on the command line"));
      root_ = std::make_unique<ScratchRoot>();
      root().place_tables(sound_tables());
      root().make_folders("/fine");
      root().make_folders("/etc/zim-serial");
      if (configured) root().write_file("/etc/zim-serial/publish.conf", config);
      unarranged = false;
      c.prepare(root());
      if (unarranged) {
        ::umask(umask);
        if (namespace_required()) ADD_FAILURE() << "could not arrange the case";
        continue;
      }
      const RunResult result =
          run(kPublish, configured ? std::vector<std::string>{} : std::vector<std::string>{"report=/out", "identity=/fine"},
              c.out);
      ::umask(umask);
      const std::string state_line = "zim-serial-publish: state ok\n";
      EXPECT_EQ(result.status, c.message.empty() ? 0 : 1);
      EXPECT_EQ(result.err, c.message + state_line);
      const RunResult report = run(kTool, {"-r"});
      EXPECT_EQ(root().read_file("/out/report"), c.left == kNew ? report.out : c.left);
      // No new file left behind; a symlink's target untouched.
      std::vector<std::string> hidden;
      for (const std::string& name : root().list("/out")) {
        if (name.starts_with('.')) hidden.push_back(name);
      }
      EXPECT_EQ(hidden, c.hidden);
      for (const std::string& name : root().list("/elsewhere")) EXPECT_EQ(root().read_file("/elsewhere/" + name), old_text);
      // The other output is written all the same, and the report still printed.
      EXPECT_NE(root().read_file("/fine/identity.json").find("\"state\": \"ok\""), std::string::npos);
      if (c.out == Stream::Capture) {
        EXPECT_EQ(result.out, report.out);
      }
      if (std::filesystem::is_directory(root().host_path("/out/report"))) {
        EXPECT_EQ(root().read_file("/out/report/inside"), old_text);
      }
      // Every reader may read what was written, whatever the umask.
      for (const std::string& file : {std::string("/fine/identity.json"), std::string("/out/report")}) {
        struct stat info {};
        if (file == "/out/report" && c.left != kNew) continue;
        ASSERT_EQ(::lstat(root().host_path(file).c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_mode, S_IFREG | 0644) << file;
      }
    }
  }
}

TEST_F(Publisher, AWrongCommandLineOrConfigurationWritesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string config;  // publish.conf, where the arguments are none
    mode_t config_mode;
    std::string message;
    // Done after publish.conf is written; false where it cannot be done here.
    std::function<bool(ScratchRoot&)> arrange = [](ScratchRoot&) { return true; };
  };
  const std::string config = "/etc/zim-serial/publish.conf";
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
      {"configuration that its group may write", {}, "facter = off\n", 0664,
       "Error: /etc/zim-serial/publish.conf: refused: not a regular file owned by root that only root may write\n"},
      {"configuration owned by another user", {}, "facter = off\n", 0644,
       "Error: /etc/zim-serial/publish.conf: refused: not a regular file owned by root that only root may write\n",
       [&](ScratchRoot& r) { return give_away(r, config); }},
      {"configuration through a symlink", {}, "facter = off\n", 0644,
       "Error: /etc/zim-serial/publish.conf: refused: a symlink, not a regular file\n",
       [&](ScratchRoot& r) {
         std::filesystem::rename(r.host_path(config), r.host_path("/etc/zim-serial/real.conf"));
         r.symlink("real.conf", config);
         return true;
       }},
      {"configuration's folder owned by another user", {}, "facter = off\n", 0644,
       "Error: Refused /etc/zim-serial: not owned by root, or group or others may write it\n",
       [](ScratchRoot& r) { return give_away(r, "/etc/zim-serial"); }},
      {"configuration's folder that its group may write", {}, "facter = off\n", 0644,
       "Error: Refused /etc/zim-serial: not owned by root, or group or others may write it\n",
       [](ScratchRoot& r) { return ::chmod(r.host_path("/etc/zim-serial").c_str(), 0775) == 0; }},
      {"configuration's folder through a symlink", {}, "facter = off\n", 0644,
       "Error: Refused /etc/zim-serial: a symlink in its path\n",
       [](ScratchRoot& r) {
         std::filesystem::rename(r.host_path("/etc/zim-serial"), r.host_path("/etc/zim-serial.real"));
         r.symlink("zim-serial.real", "/etc/zim-serial");
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_ = std::make_unique<ScratchRoot>();
    root().place_tables(sound_tables());
    make_default_folders();
    root().make_folders("/etc/zim-serial");
    root().write_file(config, c.config, c.config_mode);
    if (!c.arrange(root())) {
      if (namespace_required()) ADD_FAILURE() << "could not arrange the case";
      continue;
    }
    const RunResult result = run(kPublish, c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.substr(0, c.message.size()), c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(root().list(kRun), std::vector<std::string>{});
  }
}

TEST_F(Publisher, RunsAtOnceIntoOneFolderAllSucceedAndEveryReadIsAWholeFile) {
  // Two machines, two roots sharing one folder (as the unit and the
  // DaemonSet's container share the feature folder): the files of either
  // run differ, and each read must be one of them whole.
  root().place_tables(sound_tables());
  root().make_folders("/out");
  ScratchRoot other;
  other.place_tables(sample_tables());
  other.bind(root().host_path("/out"), "/out");
  const std::vector<std::string> outputs{"report=/out", "identity=/out", "nfd=/out"};
  const std::vector<std::string> files{"report", "identity.json", "zim-serial"};
  std::vector<std::set<std::string>> whole(files.size());
  for (ScratchRoot* each : {&other, &root()}) {
    const auto once = each->run(kPublish, outputs);
    ASSERT_TRUE(once && once->status == 0) << (once ? once->err : once.error().text);
    for (std::size_t i = 0; i < files.size(); ++i) whole[i].insert(root().read_file("/out/" + files[i]));
  }
  for (const auto& versions : whole) ASSERT_EQ(versions.size(), 2U);

  // Three loops of runs in each root, each run's failure printed.
  // A cross build's publisher runs under the emulator, as ScratchRoot::run starts it.
  const std::string publisher =
      emulator().empty() ? "/zim/zim-serial-publish" : emulator() + " -0 zim-serial-publish /zim/zim-serial-publish";
  std::string loop = "for i in $(seq 100); do err=$(" + publisher;
  for (const std::string& output : outputs) loop += " " + output;
  loop += " 2>&1 >/dev/null) || echo \"failed: $err\"; done";
  const std::string script = "for j in 1 2 3; do (" + loop + ") & done; wait";
  std::atomic<int> running = 2;
  std::vector<std::expected<RunResult, RunError>> loops(2);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < 2; ++k) {
    threads.emplace_back([&, k] {
      loops[k] = (k == 0 ? root() : other).run_command({"/bin/sh", "-c", script});
      --running;
    });
  }
  std::size_t reads = 0;
  std::size_t torn = 0;
  while (running > 0) {
    for (std::size_t i = 0; i < files.size(); ++i, ++reads) {
      const std::string text = root().read_file("/out/" + files[i]);
      if (!whole[i].contains(text)) {
        if (++torn <= 3) ADD_FAILURE() << files[i] << " read as \"" << text << "\"";
      }
    }
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : loops) {
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->out, "");
  }
  EXPECT_EQ(torn, 0U) << "in " << reads << " reads";
  // No new file left behind, and the last run's files stand.
  EXPECT_EQ(root().list("/out"), (std::vector<std::string>{"identity.json", "report", "zim-serial"}));
  ASSERT_EQ(other.run(kPublish, outputs)->status, 0);
  EXPECT_EQ(root().read_file("/out/identity.json"), other.read_file("/out/identity.json"));
  EXPECT_NE(root().read_file("/out/identity.json").find("1f6c748eb1c548794e8dde6452483b16"), std::string::npos);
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

  // Published by default, beside files of other programs; a new file a
  // killed run left goes too.
  root().write_file(kPrometheus + "/other.prom", "other 1\n");
  root().write_file(kFacter + "/other.json", "{}\n");
  EXPECT_EQ(run(kPublish).status, 0);
  root().write_file(kRun + "/.report.0123456789abcdef.new", "hid");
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

namespace zim::test {
namespace {

// --print-identity is for a reader that takes the object from standard
// output: it neither reads publish.conf (here one that would be refused) nor
// writes into any folder, the readers' defaults included.
TEST_F(Publisher, PrintIdentityWritesNothingAndReadsNoConfiguration) {
  root().place_tables(sound_tables());
  make_default_folders();
  root().make_folders("/etc/zim-serial");
  root().write_file("/etc/zim-serial/publish.conf", "not a configuration\n", 0666);
  const RunResult printed = run(kPublish, {"--print-identity"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.err, "");
  for (const std::string& folder : {kRun, kPrometheus, kNfd, kFacter}) {
    EXPECT_EQ(root().list(folder), std::vector<std::string>{}) << folder;
  }
  // The bytes a publishing run then writes.
  root().write_file("/etc/zim-serial/publish.conf", "", 0644);
  EXPECT_EQ(run(kPublish).status, 0);
  EXPECT_EQ(printed.out, root().read_file(kRun + "/identity.json"));
}

}  // namespace
}  // namespace zim::test

namespace zim::test {
namespace {

// Dumps of real machines' tables, outside the repository: ../shared beside
// the tree's root, where the maintainers keep them.
const std::filesystem::path kRealWorld = std::filesystem::path(ZIM_SOURCE_DIR) / "../shared/fixtures/realworld";

Tables tables_in(const std::filesystem::path& folder) {
  const auto bytes = [&](const char* name) {
    const std::string text = file_text((folder / name).string());
    return TableFile{ByteVector(text.begin(), text.end())};
  };
  return Tables{bytes("smbios_entry_point"), bytes("DMI")};
}

// Each dump's verdicts, from the Serial Numbers and UUID its own decoding
// (expected.json in its folder) lists: the last Baseboard, System and
// Enclosure serials, or the structure that is missing or the walk error
// that keeps the hid from being derived.
TEST_F(Publisher, RealMachinesGetTheVerdictsOfTheirSerials) {
  if (!std::filesystem::is_directory(kRealWorld)) {
    GTEST_SKIP() << "no real-world dumps at " << kRealWorld.lexically_normal().string();
  }
  const Verdicts uuid_only{"", "informative", {"", "", ""}};
  const Verdicts placeholder_uuid_only{"", "placeholder", {"", "", ""}};
  const struct {
    const char* name;
    std::string state;
    Verdicts verdicts;
  } cases[] = {
      // "Default string" on the board and the enclosure, a real system serial; the firmware's default UUID.
      {"beelink-eq12", "ok", {"partial", "placeholder", {"placeholder", "informative", "placeholder"}}},
      // One space in each; the UUID is FFh only in its last four bytes.
      {"gigabyte-ga-ma74gmt-s2", "ok", {"weak", "informative", {"blank", "blank", "blank"}}},
      // No Baseboard structure.
      {"hp-proliant-dl580-g5", "no-serial", uuid_only},
      // The same real serial three times; a walk error after the structures the hid needs.
      {"hyperv-gen1", "ok", {"strong", "informative", {"informative", "informative", "informative"}}},
      // No string for the board's and the enclosure's serials.
      {"ibm-x3950-m2", "ok", {"partial", "informative", {"empty", "informative", "empty"}}},
      {"lenovo-thinkpad-t480", "ok", {"strong", "informative", {"informative", "informative", "informative"}}},
      // "To be filled by O.E.M." three times; the UUID all FFh.
      {"msi-ms-7816", "ok", {"weak", "placeholder", {"placeholder", "placeholder", "placeholder"}}},
      {"parallels-virtual-platform", "no-serial", uuid_only},
      // No Baseboard structure; the UUID all 00h.
      {"qemu-kvm", "no-serial", placeholder_uuid_only},
      // "To be filled by O.E.M." in two cases; the firmware's default UUID.
      {"synology-rs3614xsp", "ok", {"weak", "placeholder", {"placeholder", "placeholder", "placeholder"}}},
      // An Enclosure too short for its SKU Number in a 2.7 table (and in
      // 2.3.1's): the walk ends before the hid can be derived.
      {"vmware-virtual-platform-smbios231", "no-serial", uuid_only},
      {"vmware-virtual-platform-smbios27", "no-serial", uuid_only},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root_ = std::make_unique<ScratchRoot>();
    make_default_folders();
    root().place_tables(tables_in(kRealWorld / c.name));
    const RunResult report = run(kTool, {"-r"});
    const RunResult published = run(kPublish);
    EXPECT_EQ(published.status, 0) << published.err;
    EXPECT_EQ(published.out, report.out);
    const auto identity = nlohmann::json::parse(root().read_file(kRun + "/identity.json"), nullptr, false);
    ASSERT_FALSE(identity.is_discarded());
    const std::string hid = identity["hid"], uuid = identity["system_uuid"], error = identity["error"];
    const std::string cpus = identity["cpus"].is_null() ? "null" : identity["cpus"].dump();
    // The hid and UUID are the report's; the verdicts are the case's.
    EXPECT_EQ(report.out.substr(0, report.out.find('\n')), "hid = \"" + hid + "\"");
    const std::string object = identity_object(c.state, hid, uuid, cpus, error, c.verdicts);
    EXPECT_EQ(root().read_file(kRun + "/identity.json"), object + "\n");
    EXPECT_EQ(root().read_file(kFacter + "/zim_serial.json"), "{\"zim_serial\": " + object + "}\n");
    EXPECT_NE(root().read_file(kPrometheus + "/zim_serial.prom").find(metric_line(c.state, hid, uuid, c.verdicts)),
              std::string::npos);
    EXPECT_EQ(root().read_file(kNfd + "/zim-serial"), feature_file(c.state, hid, uuid, c.verdicts));
    EXPECT_EQ(run(kPublish, {"--print-identity"}).out, object + "\n");
    // No serial string in any file: those of four bytes or more, as the
    // dump's decoding gives them.
    const auto decoded = nlohmann::json::parse(file_text((kRealWorld / c.name / "expected.json").string()));
    for (const auto& [kind, serial] : decoded["last_serial_numbers"].items()) {
      if (serial.is_null() || serial["text"].get<std::string>().size() < 4) continue;
      const std::string text = serial["text"];
      for (const std::string& file : {kRun + "/report", kRun + "/identity.json", kPrometheus + "/zim_serial.prom",
                                      kNfd + "/zim-serial", kFacter + "/zim_serial.json"}) {
        EXPECT_EQ(root().read_file(file).find(text), std::string::npos) << kind << " serial in " << file;
      }
    }
  }
}

}  // namespace
}  // namespace zim::test

namespace zim::test {
namespace {

// Every line of the text, each indented by four spaces: a README code block.
std::string code_block(const std::string& text) {
  std::string block;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) block += "    " + line + "\n";
  return block;
}

// The README shows the sample machine's identity.json, metric line and
// feature file: they must be what the publisher writes, byte for byte and
// label for label (the CPU count aside, which is the machine's).
TEST_F(Publisher, TheReadmeShowsWhatThePublisherWritesForTheSampleMachine) {
  root().place_tables(sample_tables());
  make_default_folders();
  ASSERT_EQ(run(kPublish).status, 0);
  const std::string readme = file_text(ZIM_SOURCE_DIR "/README.md");
  std::string identity = root().read_file(kRun + "/identity.json");
  const std::string cpus = "\"cpus\": " + cpu_count_text() + ",";
  ASSERT_NE(identity.find(cpus), std::string::npos) << identity;
  identity.replace(identity.find(cpus), cpus.size(), "\"cpus\": 8,");
  const std::string metric = root().read_file(kPrometheus + "/zim_serial.prom");
  const std::string sample_line = metric.substr(metric.rfind("zim_serial_info{"));
  for (const std::string& shown : {code_block(identity), code_block(sample_line), code_block(root().read_file(kNfd + "/zim-serial"))}) {
    EXPECT_NE(readme.find("\n\n" + shown + "\n"), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace zim::test
