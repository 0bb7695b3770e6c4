#!/usr/bin/env python3
# Runs the zim-serial Ansible fact against fake zim-serial and
# zim-serial-publish programs, one case of output and exit status after
# another, and checks the JSON it prints: as root, the publisher's object
# where there is a publisher; else the values only from the report's exact
# lines, a state and the tool's own error text otherwise, nothing judged; an
# error text the controller takes (printable ASCII, cut to its limit); the
# first executable program in PATH; a hanging tool ended with all its
# processes; and states that are those of zim-serial-publish(8).
# Usage: tests/fleet/fact_test.py FACT   (the fact: packaging/ansible/roles/zim_serial_fact/files/zim_serial_fact.py)
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

FACT = None
MANUAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "doc", "zim-serial-publish.8")
# The fact run with a timeout of the test's choosing, as root or not, whoever
# runs the test (argv[1]: the fact, argv[2]: seconds, argv[3]: the user id it sees).
AS_CHOSEN = ("import importlib.util, os, sys\n"
             "sys.dont_write_bytecode = True\n"
             "spec = importlib.util.spec_from_file_location('fact', sys.argv[1])\n"
             "fact = importlib.util.module_from_spec(spec)\n"
             "spec.loader.exec_module(fact)\n"
             "fact.TIMEOUT_SECONDS = float(sys.argv[2])\n"
             "os.geteuid = lambda: int(sys.argv[3])\n"
             "sys.exit(fact.main())\n")
HID = "1f6c748eb1c548794e8dde6452483b16"
UUID = "3F8A215C9E044B7DA1620CE958B3F417"
REPORT = ('hid = "%s"\nsystem_uuid = "%s"\nPROC = 8\n' % (HID, UUID)).encode()
NO_HID_REPORT = ('hid = ""\nsystem_uuid = "%s"\nPROC = 8\n' % UUID).encode()
WALK_ERROR = b"[ERROR][zim_serial] DMI structures reading error: Structure at offset 17 with length 1 extends beyond SMBIOS\n"
NO_TABLES = (b"Error: Can't open /sys/firmware/dmi/tables/smbios_entry_point\n\nCaused by:\n"
             b"    No such file or directory (os error 2)\n")
DENIED = (b"Error: Can't open /sys/firmware/dmi/tables/smbios_entry_point\n\nCaused by:\n"
          b"    Permission denied (os error 13)\n")


def printf(data):
    """A printf(1) command that writes the bytes exactly: every byte as an octal escape."""
    return "printf '%s'" % "".join("\\%03o" % byte for byte in data)


def fake_tool(folder, report, plain=(1, b"", b"Error: DMI: missing base board\n"), mode=0o755):
    """A zim-serial that answers -r with `report` and a plain run with `plain`
    (each: status, standard output, standard error)."""
    def answer(status, out, err):
        return [printf(out), printf(err) + " >&2", "exit %d" % status]

    lines = ['if [ "$1" = -r ]; then'] + answer(*report) + ["fi"] + answer(*plain)
    write_tool(folder, lines, mode)


def write_tool(folder, lines, mode=0o755, interpreter="/bin/sh", name="zim-serial"):
    path = os.path.join(folder, name)
    with open(path, "w") as script:
        script.write("\n".join(["#!" + interpreter] + lines) + "\n")
    os.chmod(path, mode)


def write_publisher(folder, status, out, mode=0o755):
    """A zim-serial-publish that answers --print-identity with `out` and `status`."""
    write_tool(folder, ['[ "$1" = --print-identity ] || exit 2', printf(out), "exit %d" % status], mode,
               name="zim-serial-publish")


def run_fact(*folders, timeout=None, uid=None):
    """The fact's JSON, with the folders first in PATH; it must be ASCII. With
    a timeout or a user id, the fact sees those; else it runs as is."""
    command = [sys.executable, FACT]
    if timeout is not None or uid is not None:
        command = [sys.executable, "-c", AS_CHOSEN, FACT, str(30 if timeout is None else timeout),
                   str(os.geteuid() if uid is None else uid)]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60 if timeout is None else 20,
                          env={"PATH": os.pathsep.join([os.fsdecode(f) for f in folders] + ["/usr/bin", "/bin"])})
    assert done.returncode == 0 and done.stderr == b"", (done.returncode, done.stderr)
    return json.loads(done.stdout.decode("ascii"))


def fact(state, hid="", system_uuid="", cpus=None, error="", hid_quality="", uuid_quality="", serials=("",) * 3):
    return {"state": state, "hid": hid, "system_uuid": system_uuid, "cpus": cpus, "error": error,
            "hid_quality": hid_quality, "uuid_quality": uuid_quality,
            "serials": dict(zip(("baseboard", "system", "enclosure"), serials))}


def publisher_object(**values):
    """identity.json's object as the publisher prints it, a line feed at its end."""
    judged = fact("ok", HID, UUID, 8, hid_quality="partial", uuid_quality="informative",
                  serials=("informative", "placeholder", "informative"))
    judged.update(values)
    return (json.dumps(judged) + "\n").encode()


# The tool's answers and the fact each gives (no publisher): a row per state of
# the fact at least, which the manual page must state. A tool of None: none.
TOOL_CASES = [
    ("the report", [(0, REPORT, b"")], fact("ok", HID, UUID, 8)),
    ("a walk error before a serial", [(0, REPORT, WALK_ERROR)],
     fact("ok", HID, UUID, 8, WALK_ERROR[20:-1].decode())),
    ("no serial, and why from a plain run", [(0, NO_HID_REPORT, b"")],
     fact("no-serial", "", UUID, 8, "DMI: missing base board")),
    ("no serial after a walk error", [(0, NO_HID_REPORT, WALK_ERROR),
                                      (1, b"", WALK_ERROR + b"Error: DMI: missing chassis/enclosure\n")],
     fact("no-serial", "", UUID, 8, WALK_ERROR[20:-1].decode() + "; DMI: missing chassis/enclosure")),
    ("no tables", [(1, b"", NO_TABLES)],
     fact("tables-missing", error="Can't open /sys/firmware/dmi/tables/smbios_entry_point: "
                                  "No such file or directory (os error 2)")),
    ("tables root alone may read", [(1, b"", DENIED)],
     fact("tool-error", error="Can't open /sys/firmware/dmi/tables/smbios_entry_point: "
                              "Permission denied (os error 13)")),
    ("no UUID after the hid line", [(1, ('hid = "%s"\n' % HID).encode(), b"Error: DMI contains no system-uuid\n")],
     fact("tool-error", error="DMI contains no system-uuid")),
    ("no tool", None, fact("tool-missing", error="no zim-serial in PATH or in /usr/local/sbin, /usr/local/bin, "
                                                 "/usr/sbin, /usr/bin, /sbin, /bin")),
    ("status 2", [(2, b"", b"Error: DMI: missing base board\n")], fact("bad-output")),
]


class FactTest(unittest.TestCase):
    def check(self, cases, uid=None):
        for name, tool, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                if tool is not None:
                    fake_tool(folder, *tool)
                got = run_fact(folder, uid=uid)
                if expected["state"] == "bad-output":
                    # What was wrong is said; the output itself is never repeated.
                    self.assertEqual(got["state"], "bad-output")
                    self.assertNotIn("1f6c", got["error"])
                    self.assertEqual({k: got[k] for k in ("hid", "system_uuid", "cpus")},
                                     {"hid": "", "system_uuid": "", "cpus": None})
                    self.assertEqual(list(got), list(expected))
                else:
                    self.assertEqual(got, expected)

    def test_reports_and_errors_of_the_tool(self):
        # As root too where no publisher is installed: the fact reads the tool.
        for uid in (0, 1000):
            with self.subTest(uid=uid):
                self.check(TOOL_CASES, uid=uid)

    def test_the_states_are_those_of_the_manual_page(self):
        with open(MANUAL, encoding="utf-8") as manual:
            section = manual.read().split("\n.SH STATES\n", 1)[1].split("\n.SH ", 1)[0]
        # Each state that the manual page describes, and each name it sets in bold there.
        described = {name.replace("\\-", "-") for name in re.findall(r"^\.TP\n\.B (\S+)$", section, re.M)}
        bold = {name.replace("\\-", "-") for name in re.findall(r"^\.BR? (\S+)", section, re.M)}
        states = {expected["state"] for _, _, expected in TOOL_CASES}
        self.assertLessEqual(described, states, "a state of the manual page that the fact never gives")
        self.assertLessEqual(states, bold, "a state of the fact that the manual page does not name")

    def test_anything_but_the_report_is_bad_output(self):
        bad = fact("bad-output")
        self.check([
            ("hid unquoted", [(0, REPORT.replace(b'"%s"' % HID.encode(), HID.encode()), b"")], bad),
            ("hid in capitals", [(0, REPORT.replace(HID.encode(), HID.upper().encode()), b"")], bad),
            ("hid of 31 digits", [(0, REPORT.replace(HID.encode(), HID[:31].encode()), b"")], bad),
            ("UUID in lowercase", [(0, REPORT.replace(UUID.encode(), UUID.lower().encode()), b"")], bad),
            ("no CPU", [(0, REPORT.replace(b"PROC = 8", b"PROC = 0"), b"")], bad),
            ("keys in another order", [(0, b"\n".join(reversed(REPORT.rstrip(b"\n").split(b"\n"))) + b"\n", b"")], bad),
            ("a fourth line", [(0, REPORT + b"PROC = 8\n", b"")], bad),
            ("no last line feed", [(0, REPORT[:-1], b"")], bad),
            ("carriage returns", [(0, REPORT.replace(b"\n", b"\r\n"), b"")], bad),
            ("success with an error report", [(0, REPORT, b"Error: DMI: missing base board\n")], bad),
            ("other text on standard error", [(0, REPORT, b"warning: something\n")], bad),
            ("an error text that is not ASCII", [(1, b"", "Error: DMI: caf\u00e9\n".encode())], bad),
            ("a report and status 1", [(1, REPORT, b"Error: DMI contains no system-uuid\n")], bad),
            ("status 2", [(2, b"", b"Error: DMI: missing base board\n")], bad),
            ("no serial, yet a plain run prints one", [(0, NO_HID_REPORT, b""), (0, (HID + "\n").encode(), b"")], bad),
            ("no serial; the plain run fails, with output",
             [(0, NO_HID_REPORT, b""), (1, (HID + "\n").encode(), b"Error: DMI: missing base board\n")], bad),
        ])

    def test_the_publishers_object(self):
        # (name, the publisher's status and output or None, the fact's user id, what the fact prints);
        # a zim-serial that prints its report beside it.
        judged = json.loads(publisher_object())
        long_error = "walk error\n\u00ff" + "x" * 400
        cases = [
            ("as root, the publisher's object", (0, publisher_object()), 0, judged),
            ("its error on one line of printable ASCII, cut", (0, publisher_object(error=long_error)), 0,
             dict(judged, error=("walk error??" + "x" * 400)[:297] + "...")),
            # The controller refuses what the fact passes on, and the fact prints it in ASCII.
            ("a class that is not ASCII", (0, publisher_object(hid_quality="caf\u00e9")), 0,
             dict(judged, hid_quality="caf\u00e9")),
            ("as another user, the tool's report", (0, publisher_object()), 1000, fact("ok", HID, UUID, 8)),
            ("no publisher", None, 0, fact("ok", HID, UUID, 8)),
            ("status 2: it knows no --print-identity", (2, b""), 0, fact("bad-output")),
            ("not JSON", (0, b"hid = x\n"), 0, fact("bad-output")),
            ("a JSON array", (0, b"[]\n"), 0, fact("bad-output")),
            ("a key missing", (0, json.dumps({k: v for k, v in judged.items() if k != "serials"}).encode()), 0,
             fact("bad-output")),
            ("an error that is no text", (0, publisher_object(error=7)), 0, fact("bad-output")),
            ("a byte that is not UTF-8", (0, publisher_object().replace(b"partial", b"part\xffal")), 0,
             fact("bad-output")),
        ]
        for name, publisher, uid, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                fake_tool(folder, (0, REPORT, b""))
                if publisher is not None:
                    write_publisher(folder, *publisher)
                got = run_fact(folder, uid=uid)
                if expected["state"] == "bad-output":
                    self.assertRegex(got["error"], "^zim-serial-publish --print-identity exited with status")
                    expected = dict(expected, error=got["error"])
                self.assertEqual(got, expected)
                self.assertEqual(list(got), list(expected))

    def test_an_error_text_past_the_limit_is_cut(self):
        # A tool that logged many walk errors: the host stays ok, hid and all.
        walk_errors = WALK_ERROR * 50
        with tempfile.TemporaryDirectory() as folder:
            fake_tool(folder, (0, REPORT, walk_errors))
            got = run_fact(folder)
        self.assertEqual((got["state"], got["hid"]), ("ok", HID))
        self.assertEqual(len(got["error"]), 300)
        self.assertEqual(got["error"], ("; ".join([WALK_ERROR[20:-1].decode()] * 50))[:297] + "...")

    def test_the_tool_is_the_first_executable_in_path(self):
        with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
            fake_tool(first, (0, b"", b""), mode=0o644)
            fake_tool(second, (0, REPORT, b""))
            self.assertEqual(run_fact(first, second), fact("ok", HID, UUID, 8))
            os.chmod(os.path.join(second, "zim-serial"), 0o644)
            got = run_fact(first, second)
        self.assertEqual(got["state"], "tool-missing")

    def test_a_tool_that_cannot_run(self):
        # Executable, yet its interpreter is missing: in a folder whose name is
        # not UTF-8, which the error text names in printable ASCII.
        with tempfile.TemporaryDirectory() as parent:
            folder = os.path.join(os.fsencode(parent), b"tools-\xff")
            os.mkdir(folder)
            write_tool(os.fsdecode(folder), ["exit 0"], interpreter="/nonexistent/sh")
            got = run_fact(folder)
        self.assertEqual(got["state"], "tool-missing")
        self.assertRegex(got["error"], r"^cannot run .*/tools-\?/zim-serial: No such file or directory$")

    def test_a_hanging_tool_is_ended_with_its_children(self):
        with tempfile.TemporaryDirectory() as folder:
            child = os.path.join(folder, "child")
            # A wrapper whose child holds the pipes and outlives it.
            write_tool(folder, ["sleep 300 &", "echo $! >%s" % child, "wait"])
            started = time.monotonic()
            got = run_fact(folder, timeout=1)
            self.assertLess(time.monotonic() - started, 20)
            with open(child) as pid_file:
                pid = int(pid_file.read())
        self.assertEqual(got, fact("bad-output", error="zim-serial -r did not end within the fact's 1 s"))
        self.assertFalse(alive(pid), "the tool's child lives on")


def alive(pid):
    """Whether the process runs: neither gone nor a zombie that waits for its parent."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] == "--help":
        # The header comment is the usage.
        with open(__file__, encoding="utf-8") as source:
            for line in source.read().splitlines()[1:]:
                if not line.startswith("#"):
                    break
                print(line[2:])
        sys.exit(0 if len(sys.argv) == 2 else 2)
    FACT = sys.argv.pop(1)
    unittest.main(verbosity=2)
