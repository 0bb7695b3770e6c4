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
import types

HEX_LOWER = re.compile(r"[0-9a-f]{32}")
HEX_UPPER = re.compile(r"[0-9A-F]{32}")
TEXT = re.compile(r"[\x20-\x7e]*")
# A state's or a judgement's name. The names themselves are the publisher's
# (zim-serial-publish(8)), which the fact passes on: the controller knows
# only "ok", the state of a derived identity, and the verdicts it explains.
NAME = re.compile(r"[a-z][a-z-]{0,31}")
FACT_KEYS = {"state", "hid", "system_uuid", "cpus", "error", "hid_quality", "uuid_quality", "serials"}
SERIALS = ("baseboard", "system", "enclosure")
# States of hosts that were not inventoried: the playbook fails on them.
FAILED_STATES = ("unreachable", "fact-failed")
COLUMNS = ("host", "hid", "system_uuid", "cpus", "state", "hid_quality", "uuid_quality", "run")
FILES = ("zim-serial-inventory.csv", "zim-serial-inventory.json")
# A cell that a spreadsheet would take as a formula begins with one of these;
# such a cell gets a leading apostrophe, as spreadsheet guidance recommends.
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def _fact_rules():
    """The fact's own file, beside this one in the package, which states the
    error text's limit and its cleaner once (the fact runs alone on each host).
    Compiled here rather than imported, so that no byte code is left beside
    the package's files."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "roles", "zim_serial_fact",
                        "files", "zim_serial_fact.py")
    module = types.ModuleType("zim_serial_fact_rules")
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


_FACT = _fact_rules()
ERROR_LIMIT = _FACT.ERROR_LIMIT


def _text(value):
    """Ansible's own message, on one line of printable ASCII."""
    return _FACT.one_line((str(value).strip().splitlines() or [""])[0])


def _name_or_empty(value):
    return isinstance(value, str) and (value == "" or bool(NAME.fullmatch(value)))


def _refusal(fact):
    """Why the controller refuses a fact, or None when it takes it."""
    if not isinstance(fact, dict):
        return "the zim-serial fact gave no JSON object"
    if set(fact) != FACT_KEYS:
        return "the zim-serial fact's keys are not %s" % ", ".join(sorted(FACT_KEYS))
    state = fact["state"]
    if not isinstance(state, str) or not NAME.fullmatch(state) or state in FAILED_STATES:
        return "the zim-serial fact's state is not the name of one of its states"
    hid, uuid, cpus, error = fact["hid"], fact["system_uuid"], fact["cpus"], fact["error"]
    if not isinstance(error, str) or not TEXT.fullmatch(error):
        return "the zim-serial fact's error is not one line of printable ASCII"
    if len(error) > ERROR_LIMIT:
        return "the zim-serial fact's error is longer than %d characters" % ERROR_LIMIT
    serials = fact["serials"]
    if (not _name_or_empty(fact["hid_quality"]) or not _name_or_empty(fact["uuid_quality"])
            or not isinstance(serials, dict) or sorted(serials) != sorted(SERIALS)
            or not all(_name_or_empty(value) for value in serials.values())):
        return "the zim-serial fact's hid_quality, uuid_quality or serials are not names of classes"
    # Whatever the state's name: ok carries all three values; any other state
    # no hid, and the UUID and the CPU count together or neither (no-serial
    # carries them, a failure neither).
    derived = (isinstance(uuid, str) and bool(HEX_UPPER.fullmatch(uuid)) and not isinstance(cpus, bool)
               and isinstance(cpus, int) and cpus >= 1)
    if state == "ok":
        fits = isinstance(hid, str) and bool(HEX_LOWER.fullmatch(hid)) and derived
    else:
        fits = hid == "" and (derived or (uuid, cpus) == ("", None))
    # A value not derived is not judged.
    fits = fits and (hid or not fact["hid_quality"]) and (uuid or not fact["uuid_quality"])
    if not fits:
        return "the zim-serial fact's values do not fit its state %s" % state
    return None


def _row(host, variables):
    row = {"host": str(host), "hid": "", "system_uuid": "", "cpus": None, "hid_quality": "", "uuid_quality": "",
           "serials": {serial: "" for serial in SERIALS}}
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


# What a collision group means, by what its hosts share besides the value
# that made the group: the other value too, or not (then by the group's key).
MEANINGS = {"both": "the same machine or a clone seen twice",
            "hid": "different machines, same serials",
            "system_uuid": "different serials, same UUID"}


def _meaning(key, members):
    if len({(row["hid"], row["system_uuid"]) for row in members}) == 1:
        return MEANINGS["both"]
    if key == "hid":
        # A weak or partial hid says why the serials are the same.
        verdicts = sorted({row["hid_quality"] for row in members} - {"", "strong"})
        return MEANINGS[key] + (" (a %s hid)" % " or ".join(verdicts) if verdicts else "")
    placeholder = any(row["uuid_quality"] == "placeholder" for row in members)
    return MEANINGS[key] + (" (a placeholder UUID)" if placeholder else "")


def _shared(rows, key):
    members_by_value = {}
    for row in rows:
        # Only a fact the controller took carries values, and an empty hid (no
        # serial) is no identity: such hosts share nothing.
        if row[key]:
            members_by_value.setdefault(row[key], []).append(row)
    return [{key: value, "hosts": [row["host"] for row in members], "meaning": _meaning(key, members)}
            for value, members in sorted(members_by_value.items()) if len(members) > 1]


def _no_serial(row):
    """A host whose UUID was derived and whose serial was not."""
    return row["state"] != "ok" and bool(row["system_uuid"])


def new_run():
    """A run identifier: the UTC time and 32 random bits, such as
    20261221T104500Z-3f9a1c2b."""
    return time.strftime("%Y%m%dT%H%M%SZ", time.gmtime()) + "-" + os.urandom(4).hex()


def zim_serial_inventory(hosts, hostvars, run=""):
    """The inventory of the given hosts: their rows, by host name, the
    groups that share a hid or a system_uuid, with what each means, and the
    hosts without a serial, with a weak hid or not inventoried."""
    rows = sorted((_row(host, hostvars[host]) for host in hosts), key=lambda row: row["host"])
    return {
        "run": run,
        "hosts": rows,
        "shared_hid": _shared(rows, "hid"),
        "shared_system_uuid": _shared(rows, "system_uuid"),
        "no_serial": [row["host"] for row in rows if _no_serial(row)],
        "weak_hid": [row["host"] for row in rows if row["hid_quality"] == "weak"],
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
            lines.append("shared %s %s: %s: %s" % (key, group[key], ", ".join(group["hosts"]), group["meaning"]))
    # Named whether they collide yet or not: the next such machine will.
    if inventory["weak_hid"]:
        lines.append("weak hid, naming a make and not a machine: %s" % ", ".join(inventory["weak_hid"]))
    for row in rows:
        if _no_serial(row):
            lines.append("no serial: %s (%s)" % (row["host"], row["error"]))
    for row in rows:
        if row["state"] != "ok" and not _no_serial(row):
            lines.append("%s: %s (%s)" % (row["state"], row["host"], row["error"]))
    return lines


class WriteRefused(Exception):
    pass


# The words of a yes or no, as Ansible reads a boolean: -e gives the string
# "false", which Python's bool() takes for true.
BOOLEAN_WORDS = {True: ("true", "yes", "on", "y", "t", "1"), False: ("false", "no", "off", "n", "f", "0")}


def yes_or_no(name, value):
    if isinstance(value, bool):
        return value
    for answer, words in BOOLEAN_WORDS.items():
        if str(value).strip().lower() in words:
            return answer
    raise WriteRefused("%s=%s is neither true nor false" % (name, _text(value)))


def write_inventory(folder, inventory, limited=False, replace=False, check=False):
    """Writes both files of the inventory into `folder` as one pair, and
    returns their paths. Each is written in full beside its place and renamed
    into it, the CSV first; both carry the inventory's run, so that a pair cut
    in two by a kill between the renames shows as two runs. A new file gets the
    mode that the process's umask leaves of 0666; a file replaced keeps no bit
    that its old mode lacked, so a mode the user narrowed stays narrow.
    `replace` is a yes or no as Ansible has it, a word or a bool.
    Raises WriteRefused before anything is written, or OSError, after which
    no temporary file is left (and should the JSON's rename fail after the
    CSV's, the two files' runs differ)."""
    paths = [os.path.join(folder, name) for name in FILES]
    replace = yes_or_no("zim_serial_replace", replace)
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
