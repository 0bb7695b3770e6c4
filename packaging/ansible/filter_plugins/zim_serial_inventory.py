# The zim-serial inventory on the controller: each host's fact (or why there
# is none) turned into a checked inventory row, the hosts that share an
# identity, the CSV and JSON files and the summary. The playbook's filters come
# from here, and action_plugins/zim_serial_inventory_files.py, which writes the
# files, loads this file for the same rules. Python's standard library alone.
# A fact is taken only in the form zim_serial_fact.py prints it; anything else
# makes the host fact-failed, with the reason in its row, so that nothing
# unchecked reaches the files.
import json
import os
import re
import time

HEX_LOWER = re.compile(r"[0-9a-f]{32}")
HEX_UPPER = re.compile(r"[0-9A-F]{32}")
TEXT = re.compile(r"[\x20-\x7e]*")
FACT_KEYS = {"state", "hid", "system_uuid", "cpus", "error"}
# States the fact itself reports, and whether their rows carry the report's values.
FACT_STATES = {"ok": True, "no-serial": True, "tables-missing": False, "tool-missing": False,
               "tool-error": False, "bad-output": False}
# States of hosts that were not inventoried: the playbook fails on them.
FAILED_STATES = ("unreachable", "fact-failed")
COLUMNS = ("host", "hid", "system_uuid", "cpus", "state", "run")
# The fact cuts its error text to the same length (zim_serial_fact.py).
ERROR_LIMIT = 300
FILES = ("zim-serial-inventory.csv", "zim-serial-inventory.json")
# A cell that a spreadsheet would take as a formula begins with one of these;
# such a cell gets a leading apostrophe, as spreadsheet guidance recommends.
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def _text(value):
    """Ansible's own message, on one line of printable ASCII."""
    lines = str(value).strip().splitlines() or [""]
    line = "".join(c if " " <= c <= "~" else "?" for c in lines[0])
    return line if len(line) <= ERROR_LIMIT else line[:ERROR_LIMIT - 3] + "..."


def _refusal(fact):
    """Why the controller refuses a fact, or None when it takes it."""
    if not isinstance(fact, dict):
        return "the zim-serial fact gave no JSON object"
    if set(fact) != FACT_KEYS:
        return "the zim-serial fact's keys are not %s" % ", ".join(sorted(FACT_KEYS))
    if fact["state"] not in FACT_STATES:
        return "the zim-serial fact's state is not one of %s" % ", ".join(FACT_STATES)
    hid, uuid, cpus, error = fact["hid"], fact["system_uuid"], fact["cpus"], fact["error"]
    if not isinstance(error, str) or not TEXT.fullmatch(error):
        return "the zim-serial fact's error is not one line of printable ASCII"
    if len(error) > ERROR_LIMIT:
        return "the zim-serial fact's error is longer than %d characters" % ERROR_LIMIT
    if FACT_STATES[fact["state"]]:
        wanted_hid = fact["state"] == "ok"
        if (not (isinstance(uuid, str) and HEX_UPPER.fullmatch(uuid))
                or isinstance(cpus, bool) or not isinstance(cpus, int) or cpus < 1
                or not isinstance(hid, str) or bool(HEX_LOWER.fullmatch(hid)) != wanted_hid
                or (not wanted_hid and hid)):
            return "the zim-serial fact's hid, system_uuid or cpus do not fit its state %s" % fact["state"]
    elif (hid, uuid, cpus) != ("", "", None):
        return "the zim-serial fact has values with its state %s" % fact["state"]
    return None


def _row(host, variables):
    row = {"host": str(host), "hid": "", "system_uuid": "", "cpus": None}
    setup = variables.get("zim_serial_setup")
    if isinstance(setup, dict) and setup.get("unreachable"):
        row.update(state="unreachable", error=_text(setup.get("msg", "")))
    elif "zim_serial_failure" in variables:
        # A host that no longer answers after its fact failed was lost during
        # the run, whatever the failure said.
        if variables.get("zim_serial_lost"):
            row.update(state="unreachable", error=_text("no answer after its fact failed: %s"
                                                        % variables["zim_serial_failure"]))
        else:
            row.update(state="fact-failed", error=_text(variables["zim_serial_failure"]))
    else:
        # The setup task's own result, whichever way facts are injected.
        facts = (setup or {}).get("ansible_facts") or {}
        fact = (facts.get("ansible_local") or {}).get("zim_serial")
        refusal = _refusal(fact)
        if refusal is None:
            row.update(fact)
        else:
            row.update(state="fact-failed", error=refusal)
    return row


def _shared(rows, key):
    hosts_by_value = {}
    for row in rows:
        # An empty hid (no serial) is no identity: such hosts share nothing.
        if row["state"] in ("ok", "no-serial") and row[key]:
            hosts_by_value.setdefault(row[key], []).append(row["host"])
    return [{key: value, "hosts": hosts} for value, hosts in sorted(hosts_by_value.items()) if len(hosts) > 1]


def new_run():
    """A run identifier: the UTC time and 32 random bits, such as
    20261221T104500Z-3f9a1c2b."""
    return time.strftime("%Y%m%dT%H%M%SZ", time.gmtime()) + "-" + os.urandom(4).hex()


def zim_serial_inventory(hosts, hostvars, run=""):
    """The inventory of the given hosts: their rows, by host name, and the
    groups that share a hid or a system_uuid."""
    rows = sorted((_row(host, hostvars[host]) for host in hosts), key=lambda row: row["host"])
    return {
        "run": run,
        "hosts": rows,
        "shared_hid": _shared(rows, "hid"),
        "shared_system_uuid": _shared(rows, "system_uuid"),
        "no_serial": [row["host"] for row in rows if row["state"] == "no-serial"],
        "not_inventoried": [row["host"] for row in rows if row["state"] in FAILED_STATES],
    }


def _cell(value):
    text = "" if value is None else str(value)
    if text.startswith(FORMULA_STARTS):
        text = "'" + text
    # Quoted as RFC 4180 has it, a carriage return too (which Python's csv
    # module leaves bare when lines end in a line feed alone).
    if any(c in text for c in ',"\r\n'):
        text = '"' + text.replace('"', '""') + '"'
    return text


def zim_serial_csv(inventory):
    run = _cell(inventory["run"])
    lines = [",".join(COLUMNS)]
    for row in inventory["hosts"]:
        lines.append(",".join([_cell(row[column]) for column in COLUMNS[:-1]] + [run]))
    return "\n".join(lines) + "\n"


def zim_serial_json(inventory):
    return json.dumps(inventory, indent=2) + "\n"


def zim_serial_summary(inventory, written):
    """The summary's lines; `written` says where the files went, or why not."""
    rows = inventory["hosts"]
    counts = {}
    for row in rows:
        counts[row["state"]] = counts.get(row["state"], 0) + 1
    lines = ["%d hosts: %s; %s" % (len(rows), ", ".join("%d %s" % (n, state) for state, n in sorted(counts.items())),
                                   written)]
    groups = len(inventory["shared_hid"]) + len(inventory["shared_system_uuid"])
    if groups:
        lines.append("collisions: %d %s of hosts share an identity" % (groups, "group" if groups == 1 else "groups"))
    else:
        lines.append("collisions: none")
    for key in ("hid", "system_uuid"):
        for group in inventory["shared_" + key]:
            lines.append("shared %s %s: %s" % (key, group[key], ", ".join(group["hosts"])))
    for row in rows:
        if row["state"] == "no-serial":
            lines.append("no serial: %s (%s)" % (row["host"], row["error"]))
    for row in rows:
        if row["state"] not in ("ok", "no-serial"):
            lines.append("%s: %s (%s)" % (row["state"], row["host"], row["error"]))
    return lines


class WriteRefused(Exception):
    pass


def write_inventory(folder, inventory, limited=False, replace=False, check=False):
    """Writes both files of the inventory into `folder` as one pair, and
    returns their paths. Each is written in full beside its place and renamed
    into it, the CSV first; both carry the inventory's run, so that a pair cut
    in two by a kill between the renames shows as two runs. A new file gets the
    mode that the process's umask leaves of 0666; a file replaced keeps no bit
    that its old mode lacked, so a mode the user narrowed stays narrow.
    Raises WriteRefused before anything is written, or OSError, after which
    no temporary file is left (and should the JSON's rename fail after the
    CSV's, the two files' runs differ)."""
    paths = [os.path.join(folder, name) for name in FILES]
    if not os.path.isdir(folder):
        raise WriteRefused("no folder %s" % folder)
    # A --limit run would replace the whole fleet's inventory with a few
    # hosts' rows: it writes over one only when told to replace it.
    if limited and not replace and any(os.path.lexists(path) for path in paths):
        raise WriteRefused("a --limit run would replace the inventory in %s with the rows of its %d hosts alone; "
                           "-e zim_serial_replace=true replaces it" % (folder, len(inventory["hosts"])))
    if check:
        return paths
    contents = (zim_serial_csv(inventory), zim_serial_json(inventory))
    temporaries = []
    try:
        for path, content in zip(paths, contents):
            temporary = "%s.%s.tmp" % (path, os.urandom(4).hex())
            descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
            temporaries.append(temporary)
            with os.fdopen(descriptor, "w", encoding="utf-8") as out:
                try:
                    old_mode = os.stat(path).st_mode
                except FileNotFoundError:
                    pass
                else:
                    os.fchmod(out.fileno(), os.fstat(out.fileno()).st_mode & old_mode & 0o777)
                out.write(content)
                out.flush()
                os.fsync(out.fileno())
        for temporary, path in zip(temporaries, paths):
            os.rename(temporary, path)
        temporaries = []
    finally:
        for temporary in temporaries:
            try:
                os.unlink(temporary)
            except OSError:
                pass
    return paths


class FilterModule:
    def filters(self):
        return {"zim_serial_inventory": zim_serial_inventory, "zim_serial_csv": zim_serial_csv,
                "zim_serial_summary": zim_serial_summary}
