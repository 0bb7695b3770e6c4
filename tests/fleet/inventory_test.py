#!/usr/bin/env python3
# The controller's rules of the inventory playbook, without Ansible or hosts:
# rows from facts as the setup task hands them over, the facts it refuses and
# why, the collision groups, the hosts not inventoried, the CSV's cells and
# the writing of both files (modes, one run in both, --limit, --check).
# Usage: tests/fleet/inventory_test.py RULES FACT
#   (packaging/ansible/filter_plugins/zim_serial_inventory.py and
#    packaging/ansible/roles/zim_serial_fact/files/zim_serial_fact.py)
import csv
import importlib.util
import io
import json
import os
import sys
import tempfile
import unittest

rules = None
fact_program = None
HID = "1f6c748eb1c548794e8dde6452483b16"
HID2 = "96dc1a346f56da77575c08e83dd12cdc"
UUID = "3F8A215C9E044B7DA1620CE958B3F417"
UUID2 = "6C0E219A550D4E1B8C3F7012ABCDEF01"


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def fact(state="ok", hid=HID, system_uuid=UUID, cpus=2, error=""):
    return {"state": state, "hid": hid, "system_uuid": system_uuid, "cpus": cpus, "error": error}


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
            "clone-2": gathered(fact(hid="0" * 32, system_uuid=UUID2)),
            # No serial: an empty hid is no identity, so these two share nothing.
            "bare-1": gathered(fact("no-serial", "", "A" * 32, error="DMI: missing base board")),
            "bare-2": gathered(fact("no-serial", "", "B" * 32, error="DMI: missing base board")),
            "empty": gathered(fact("tables-missing", "", "", None, "Can't open")),
            "gone": UNREACHABLE, "broken": FAILED, "lost": LOST,
        })
        self.assertEqual(got["shared_hid"], [{"hid": HID, "hosts": ["a", "b"]}])
        self.assertEqual(got["shared_system_uuid"], [{"system_uuid": UUID, "hosts": ["a", "b"]},
                                                     {"system_uuid": UUID2, "hosts": ["clone-1", "clone-2"]}])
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
            ("a state of no fact", fact("great"), "state is not one of"),
            ("an error past the limit", fact(error="e" * (rules.ERROR_LIMIT + 1)), "longer than 300 characters"),
            ("an error on two lines", fact(error="a\nb"), "printable ASCII"),
            ("an error not ASCII", fact(error="caf\u00e9"), "printable ASCII"),
            ("ok without a hid", fact(hid=""), "do not fit its state ok"),
            ("no-serial with a hid", fact("no-serial"), "do not fit its state no-serial"),
            ("a UUID in lowercase", fact(system_uuid=UUID.lower()), "do not fit"),
            ("cpus true", fact(cpus=True), "do not fit"),
            ("tables-missing with values", fact("tables-missing"), "has values"),
        ]
        for name, value, reason in cases:
            with self.subTest(name):
                row = inventory({"h": gathered(value)})["hosts"][0]
                self.assertEqual(row["state"], "fact-failed")
                self.assertIn(reason, row["error"])
                summary = rules.zim_serial_summary(inventory({"h": gathered(value)}), "written")
                self.assertIn("fact-failed: h (%s)" % row["error"], summary)
        # The longest error the fact sends is one the controller takes.
        self.assertEqual(load("fact", fact_program).ERROR_LIMIT, rules.ERROR_LIMIT)
        row = inventory({"h": gathered(fact(error="e" * rules.ERROR_LIMIT))})["hosts"][0]
        self.assertEqual(row["state"], "ok")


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
        self.assertEqual(rows[0], ["host", "hid", "system_uuid", "cpus", "state", "run"])
        self.assertEqual(sorted(row[0] for row in rows[1:]),
                         sorted("'" + name if name[0] in "=+-@\t\r" else name for name in names))
        self.assertEqual({tuple(row[1:]) for row in rows[1:]}, {(HID, UUID, "2", "ok", "run-1")})
        self.assertEqual(sorted(row["host"] for row in json.loads(rules.zim_serial_json(got))["hosts"]), sorted(names))

    def test_modes_follow_the_umask_and_never_widen(self):
        self.write(umask=0o077)
        self.assertEqual([os.stat(path).st_mode & 0o777 for path in self.paths], [0o600, 0o600])
        os.chmod(self.paths[0], 0o640)
        self.write(umask=0o022)
        self.assertEqual([os.stat(path).st_mode & 0o777 for path in self.paths], [0o640, 0o600])
        self.assertEqual(sorted(os.listdir(self.folder.name)), sorted(rules.FILES))

    def test_both_files_carry_the_run(self):
        self.write(run="20261221T104500Z-3f9a1c2b")
        with open(self.paths[0]) as csv_file, open(self.paths[1]) as json_file:
            runs = {row["run"] for row in csv.DictReader(csv_file)}
            self.assertEqual((runs, json.load(json_file)["run"]),
                             ({"20261221T104500Z-3f9a1c2b"}, "20261221T104500Z-3f9a1c2b"))
        self.assertRegex(rules.new_run(), r"^[0-9]{8}T[0-9]{6}Z-[0-9a-f]{8}$")
        self.assertNotEqual(rules.new_run(), rules.new_run())

    def test_limit_check_and_missing_folder(self):
        self.write(limited=True)  # nothing there yet to replace
        self.write(check=True, run="checked")
        with open(self.paths[1]) as json_file:
            self.assertEqual(json.load(json_file)["run"], "run-1")
        for path in self.paths:
            os.unlink(path)
            with open(path, "w") as old:
                old.write("old\n")
            with self.subTest(path), self.assertRaisesRegex(rules.WriteRefused, "zim_serial_replace=true"):
                self.write(limited=True)
            with open(path) as kept:
                self.assertEqual(kept.read(), "old\n")
        self.write(limited=True, replace=True, run="replaced")
        with open(self.paths[1]) as json_file:
            self.assertEqual(json.load(json_file)["run"], "replaced")
        with self.assertRaisesRegex(rules.WriteRefused, "no folder"):
            rules.write_inventory(os.path.join(self.folder.name, "nowhere"), inventory({}))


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
