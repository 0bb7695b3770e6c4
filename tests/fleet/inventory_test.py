#!/usr/bin/env python3
# The controller's rules of the inventory playbook, without Ansible or hosts:
# rows from facts as the setup task hands them over, the facts it refuses and
# why, the collision groups, the hosts not inventoried, the CSV's cells and
# the writing of both files (modes, one run in both, --limit, --check).
# Usage: tests/fleet/inventory_test.py RULES FACT
#   (packaging/ansible/filter_plugins/zim_serial_inventory.py and
#    packaging/ansible/roles/zim_serial_fact/files/zim_serial_fact.py)
import calendar
import contextlib
import csv
import importlib.util
import io
import json
import os
import sys
import tempfile
import time
import unittest

rules = None
fact_program = None
HID = "1f6c748eb1c548794e8dde6452483b16"
HID2 = "96dc1a346f56da77575c08e83dd12cdc"
UUID = "3F8A215C9E044B7DA1620CE958B3F417"
UUID2 = "6C0E219A550D4E1B8C3F7012ABCDEF01"
# "Default string" three times.
WEAK = "6dd5e9585b764438cbbe08713d32f604"


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def fact(state="ok", hid=HID, system_uuid=UUID, cpus=2, error="", hid_quality="strong", uuid_quality="informative",
         serials=("informative",) * 3):
    """A fact as the publisher gives it; a value not derived is not judged."""
    return {"state": state, "hid": hid, "system_uuid": system_uuid, "cpus": cpus, "error": error,
            "hid_quality": hid_quality if hid else "", "uuid_quality": uuid_quality if system_uuid else "",
            "serials": dict(zip(("baseboard", "system", "enclosure"), serials))}


def gathered(value):
    """A host's variables after the role: the setup task's result with the fact."""
    return {"zim_serial_setup": {"ansible_facts": {"ansible_local": {"zim_serial": value}}}}


UNREACHABLE = {"zim_serial_setup": {"unreachable": True, "msg": "Failed to connect\nto the host"}}
FAILED = {"zim_serial_failure": "MODULE FAILURE", "zim_serial_lost": False}
LOST = {"zim_serial_failure": "MODULE FAILURE", "zim_serial_lost": True}


def inventory(hostvars, run="run-1"):
    return rules.zim_serial_inventory(sorted(hostvars), hostvars, run)


class RowsTest(unittest.TestCase):
    def test_groups_and_hosts_not_inventoried(self):
        got = inventory({
            "a": gathered(fact()), "b": gathered(fact()),                    # one machine twice
            "clone-1": gathered(fact(hid=HID2, system_uuid=UUID2)),         # one UUID, two serials
            "clone-2": gathered(fact(hid="0" * 32, system_uuid=UUID2, uuid_quality="placeholder")),
            # Placeholder serials on two machines, and on a third not yet colliding.
            "board-1": gathered(fact(hid=WEAK, system_uuid="1" * 32, hid_quality="weak")),
            "board-2": gathered(fact(hid=WEAK, system_uuid="2" * 32, hid_quality="weak")),
            "board-3": gathered(fact(hid="3" * 32, system_uuid="3" * 32, hid_quality="weak")),
            "half-1": gathered(fact(hid="4" * 32, system_uuid="4" * 32, hid_quality="partial")),
            "half-2": gathered(fact(hid="4" * 32, system_uuid="5" * 32, hid_quality="partial")),
            # Where no publisher is installed nothing is judged.
            "plain-1": gathered(fact(hid="6" * 32, system_uuid="6" * 32, hid_quality="", uuid_quality="")),
            "plain-2": gathered(fact(hid="6" * 32, system_uuid="7" * 32, hid_quality="", uuid_quality="")),
            # No serial: an empty hid is no identity, so these two share nothing.
            "bare-1": gathered(fact("no-serial", "", "A" * 32, error="DMI: missing base board")),
            "bare-2": gathered(fact("no-serial", "", "B" * 32, error="DMI: missing base board")),
            "empty": gathered(fact("tables-missing", "", "", None, "Can't open")),
            "gone": UNREACHABLE, "broken": FAILED, "lost": LOST,
        })
        same, serials = "the same machine or a clone seen twice", "different machines, same serials"
        self.assertEqual(got["shared_hid"], [
            {"hid": HID, "hosts": ["a", "b"], "meaning": same},
            {"hid": "4" * 32, "hosts": ["half-1", "half-2"], "meaning": serials + " (a partial hid)"},
            {"hid": "6" * 32, "hosts": ["plain-1", "plain-2"], "meaning": serials},
            {"hid": WEAK, "hosts": ["board-1", "board-2"], "meaning": serials + " (a weak hid)"}])
        self.assertEqual(got["shared_system_uuid"], [
            {"system_uuid": UUID, "hosts": ["a", "b"], "meaning": same},
            {"system_uuid": UUID2, "hosts": ["clone-1", "clone-2"],
             "meaning": "different serials, same UUID (a placeholder UUID)"}])
        self.assertEqual(got["weak_hid"], ["board-1", "board-2", "board-3"])
        summary = rules.zim_serial_summary(got, "written")
        self.assertIn("collisions: 6 groups of hosts share an identity", summary)
        self.assertIn("shared hid %s: board-1, board-2: %s (a weak hid)" % (WEAK, serials), summary)
        self.assertIn("weak hid, naming a make and not a machine: board-1, board-2, board-3", summary)
        self.assertIn("no serial: bare-1 (DMI: missing base board)", summary)
        self.assertEqual(got["no_serial"], ["bare-1", "bare-2"])
        self.assertEqual(got["not_inventoried"], ["broken", "gone", "lost"])
        states = {row["host"]: (row["state"], row["error"]) for row in got["hosts"]}
        self.assertEqual(states["gone"], ("unreachable", "Failed to connect"))
        self.assertEqual(states["lost"], ("unreachable", "no answer after its fact failed: MODULE FAILURE"))
        self.assertEqual(states["broken"], ("fact-failed", "MODULE FAILURE"))
        self.assertEqual([row["host"] for row in got["hosts"]], sorted(states))

    def test_refused_facts_say_why(self):
        cases = [
            ("no fact", None, "gave no JSON object"),
            ("a key more", dict(fact(), serial="x"), "keys are not"),
            ("a state that is no name", fact("OK!"), "state is not the name"),
            ("a state of the controller's", fact("unreachable", "", "", None), "state is not the name"),
            ("a verdict that is no name", fact(hid_quality="Strong"), "are not names of classes"),
            ("a serial left out", dict(fact(), serials={"baseboard": "", "system": ""}), "are not names of classes"),
            ("a verdict on a hid not derived", dict(fact("no-serial", ""), hid_quality="weak"), "do not fit"),
            ("an error past the limit", fact(error="e" * (rules.ERROR_LIMIT + 1)), "longer than 300 characters"),
            ("an error on two lines", fact(error="a\nb"), "printable ASCII"),
            ("an error not ASCII", fact(error="caf\u00e9"), "printable ASCII"),
            ("ok without a hid", fact(hid=""), "do not fit its state ok"),
            ("no-serial with a hid", fact("no-serial"), "do not fit its state no-serial"),
            ("no hid, a UUID and no CPU count", fact("no-serial", "", cpus=None), "do not fit"),
            ("a UUID in lowercase", fact(system_uuid=UUID.lower()), "do not fit"),
            ("cpus true", fact(cpus=True), "do not fit"),
            ("tables-missing with values", fact("tables-missing"), "do not fit its state tables-missing"),
        ]
        for name, value, reason in cases:
            with self.subTest(name):
                row = inventory({"h": gathered(value)})["hosts"][0]
                self.assertEqual(row["state"], "fact-failed")
                self.assertIn(reason, row["error"])
                summary = rules.zim_serial_summary(inventory({"h": gathered(value)}), "written")
                self.assertIn("fact-failed: h (%s)" % row["error"], summary)
        # The longest error the fact sends is one the controller takes.
        longest = load("fact", fact_program).one_line("e\n" * rules.ERROR_LIMIT)
        row = inventory({"h": gathered(fact(error=longest))})["hosts"][0]
        self.assertEqual(row["state"], "ok")
        # A state the controller has never heard of is the publisher's to name.
        self.assertEqual(inventory({"h": gathered(fact("tables-gone", "", "", None))})["hosts"][0]["state"],
                         "tables-gone")


class FilesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.paths = [os.path.join(self.folder.name, name) for name in rules.FILES]

    def write(self, run="run-1", umask=0o022, **options):
        old = os.umask(umask)
        try:
            return rules.write_inventory(self.folder.name, inventory({"a": gathered(fact())}, run), **options)
        finally:
            os.umask(old)

    def test_spreadsheet_formulas_are_neutralised_in_the_csv_alone(self):
        names = ["=HYPERLINK(\"http://x\")", "+cmd|' /C calc'!A0", "-2+3", "@SUM(A1)", "\tx", "\rx", "a,b", "web-1"]
        got = inventory({name: gathered(fact()) for name in names})
        rows = list(csv.reader(io.StringIO(rules.zim_serial_csv(got))))
        self.assertEqual(rows[0], ["host", "hid", "system_uuid", "cpus", "state", "hid_quality", "uuid_quality", "run"])
        self.assertEqual(sorted(row[0] for row in rows[1:]),
                         sorted("'" + name if name[0] in "=+-@\t\r" else name for name in names))
        self.assertEqual({tuple(row[1:]) for row in rows[1:]}, {(HID, UUID, "2", "ok", "strong", "informative", "run-1")})
        self.assertEqual(sorted(row["host"] for row in json.loads(rules.zim_serial_json(got))["hosts"]), sorted(names))

    def test_modes_follow_the_umask_and_never_widen(self):
        # (the old file's mode or None, the umask, the new file's mode)
        cases = [(None, 0o077, 0o600), (None, 0o022, 0o644), (0o640, 0o022, 0o640), (0o644, 0o077, 0o600),
                 (0o600, 0o022, 0o600)]
        for old, umask, expected in cases:
            with self.subTest(old=old, umask=oct(umask)):
                for path in self.paths:
                    if os.path.exists(path):
                        os.unlink(path)
                if old is not None:
                    self.write()
                    for path in self.paths:
                        os.chmod(path, old)
                self.write(umask=umask)
                self.assertEqual([os.stat(path).st_mode & 0o777 for path in self.paths], [expected] * 2)
                self.assertEqual(sorted(os.listdir(self.folder.name)), sorted(rules.FILES))

    def test_both_files_carry_the_run(self):
        self.write(run="20261221T104500Z-3f9a1c2b")
        with open(self.paths[0]) as csv_file, open(self.paths[1]) as json_file:
            runs = {row["run"] for row in csv.DictReader(csv_file)}
            self.assertEqual((runs, json.load(json_file)["run"]),
                             ({"20261221T104500Z-3f9a1c2b"}, "20261221T104500Z-3f9a1c2b"))
        self.assertRegex(rules.new_run(), r"^[0-9]{8}T[0-9]{6}Z-[0-9a-f]{8}$")
        self.assertNotEqual(rules.new_run(), rules.new_run())
        # Its time is UTC, as its Z says, in any time zone of the controller's.
        for zone in ("UTC0", "IST-5:30", "HST10"):
            with self.subTest(zone), time_zone(zone):
                stamp = calendar.timegm(time.strptime(rules.new_run().split("-")[0], "%Y%m%dT%H%M%SZ"))
                self.assertLess(abs(stamp - time.time()), 5)

    def test_limit_check_and_missing_folder(self):
        self.write(limited=True)  # nothing there yet to replace
        self.write(check=True, run="checked")
        with open(self.paths[1]) as json_file:
            self.assertEqual(json.load(json_file)["run"], "run-1")
        # Either file alone is an inventory that a --limit run would replace half of.
        for path in self.paths:
            for other in self.paths:
                if os.path.exists(other):
                    os.unlink(other)
            with open(path, "w") as old:
                old.write("old\n")
            with self.subTest(path), self.assertRaisesRegex(rules.WriteRefused, "zim_serial_replace=true"):
                self.write(limited=True)
            with open(path) as kept:
                self.assertEqual(kept.read(), "old\n")
            self.assertEqual(os.listdir(self.folder.name), [os.path.basename(path)])
        # zim_serial_replace as -e gives it (a word) or as a playbook's bool: replaced or not.
        for value, replaced in [(True, True), ("true", True), ("yes", True), ("True", True), (False, False),
                                ("false", False), ("False", False), ("no", False), ("0", False)]:
            with self.subTest(replace=value):
                for path in self.paths:
                    if os.path.exists(path):
                        os.unlink(path)
                with open(self.paths[1], "w") as old:
                    old.write("old\n")
                if replaced:
                    self.write(limited=True, replace=value, run="replaced")
                else:
                    with self.assertRaisesRegex(rules.WriteRefused, "zim_serial_replace=true"):
                        self.write(limited=True, replace=value, run="replaced")
                with open(self.paths[1]) as json_file:
                    self.assertEqual(json_file.read().startswith("{"), replaced)
        with self.assertRaisesRegex(rules.WriteRefused, "zim_serial_replace=maybe is neither true nor false"):
            self.write(limited=True, replace="maybe")
        with self.assertRaisesRegex(rules.WriteRefused, "no folder"):
            rules.write_inventory(os.path.join(self.folder.name, "nowhere"), inventory({}))


@contextlib.contextmanager
def time_zone(zone):
    old = os.environ.get("TZ")
    os.environ["TZ"] = zone
    time.tzset()
    try:
        yield
    finally:
        if old is None:
            del os.environ["TZ"]
        else:
            os.environ["TZ"] = old
        time.tzset()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] == "--help":
        # The header comment is the usage.
        with open(__file__, encoding="utf-8") as source:
            for line in source.read().splitlines()[1:]:
                if not line.startswith("#"):
                    break
                print(line[2:])
        sys.exit(0 if sys.argv[1:] == ["--help"] else 2)
    sys.dont_write_bytecode = True  # nothing left in the source tree
    rules = load("zim_serial_inventory", sys.argv.pop(1))
    fact_program = sys.argv.pop(1)
    unittest.main(verbosity=2)
