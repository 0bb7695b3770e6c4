# Filters of the zim-serial inventory playbook, on the controller: they turn
# each host's fact (or why there is none) into a checked inventory row, find
# the hosts that share an identity, and write the CSV and the summary.
# A fact is taken only in the form zim_serial_fact.py prints it; anything else
# makes the host fact-failed, so that nothing unchecked reaches the files.
import csv
import io
import re

HEX_LOWER = re.compile(r"[0-9a-f]{32}")
HEX_UPPER = re.compile(r"[0-9A-F]{32}")
TEXT = re.compile(r"[\x20-\x7e]*")
FACT_KEYS = {"state", "hid", "system_uuid", "cpus", "error"}
# States the fact itself reports, and whether their rows carry the report's values.
FACT_STATES = {"ok": True, "no-serial": True, "tables-missing": False, "tool-missing": False,
               "tool-error": False, "bad-output": False}
# States of hosts that were not inventoried: the playbook fails on them.
FAILED_STATES = ("unreachable", "fact-failed")
COLUMNS = ("host", "hid", "system_uuid", "cpus", "state")
ERROR_LIMIT = 300


def _text(value):
    """Ansible's own message, on one line of printable ASCII."""
    lines = str(value).strip().splitlines() or [""]
    line = "".join(c if " " <= c <= "~" else "?" for c in lines[0])
    return line[:ERROR_LIMIT]


def _checked_fact(fact):
    if not isinstance(fact, dict) or set(fact) != FACT_KEYS or fact["state"] not in FACT_STATES:
        return None
    hid, uuid, cpus, error = fact["hid"], fact["system_uuid"], fact["cpus"], fact["error"]
    if not isinstance(error, str) or not TEXT.fullmatch(error) or len(error) > ERROR_LIMIT:
        return None
    if FACT_STATES[fact["state"]]:
        if not (isinstance(uuid, str) and HEX_UPPER.fullmatch(uuid)):
            return None
        if isinstance(cpus, bool) or not isinstance(cpus, int) or cpus < 1:
            return None
        wanted_hid = fact["state"] == "ok"
        if not isinstance(hid, str) or bool(HEX_LOWER.fullmatch(hid)) != wanted_hid or (not wanted_hid and hid):
            return None
    elif (hid, uuid, cpus) != ("", "", None):
        return None
    return dict(fact)


def _row(host, variables):
    row = {"host": str(host), "hid": "", "system_uuid": "", "cpus": None}
    setup = variables.get("zim_serial_setup")
    if isinstance(setup, dict) and setup.get("unreachable"):
        row.update(state="unreachable", error=_text(setup.get("msg", "")))
    elif "zim_serial_failure" in variables:
        row.update(state="fact-failed", error=_text(variables["zim_serial_failure"]))
    else:
        # The setup task's own result, whichever way facts are injected.
        facts = (setup or {}).get("ansible_facts") or {}
        fact = _checked_fact((facts.get("ansible_local") or {}).get("zim_serial"))
        if fact is None:
            row.update(state="fact-failed", error="the zim-serial fact gave no answer in its own form "
                                                  "(the play's warnings say why)")
        else:
            row.update(fact)
    return row


def _shared(rows, key):
    hosts_by_value = {}
    for row in rows:
        if row["state"] in ("ok", "no-serial") and row[key]:
            hosts_by_value.setdefault(row[key], []).append(row["host"])
    return [{key: value, "hosts": hosts} for value, hosts in sorted(hosts_by_value.items()) if len(hosts) > 1]


def zim_serial_inventory(hosts, hostvars):
    """The inventory of the given hosts: their rows, by host name, and the
    groups that share a hid or a system_uuid."""
    rows = sorted((_row(host, hostvars[host]) for host in hosts), key=lambda row: row["host"])
    return {
        "hosts": rows,
        "shared_hid": _shared(rows, "hid"),
        "shared_system_uuid": _shared(rows, "system_uuid"),
        "no_serial": [row["host"] for row in rows if row["state"] == "no-serial"],
        "not_inventoried": [row["host"] for row in rows if row["state"] in FAILED_STATES],
    }


def zim_serial_csv(inventory):
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(COLUMNS)
    for row in inventory["hosts"]:
        writer.writerow(["" if row[column] is None else row[column] for column in COLUMNS])
    return out.getvalue()


def zim_serial_summary(inventory, files):
    rows = inventory["hosts"]
    counts = {}
    for row in rows:
        counts[row["state"]] = counts.get(row["state"], 0) + 1
    lines = ["%d hosts: %s; written to %s.csv and .json" % (
        len(rows), ", ".join("%d %s" % (n, state) for state, n in sorted(counts.items())), files)]
    groups = len(inventory["shared_hid"]) + len(inventory["shared_system_uuid"])
    if groups:
        lines.append("collisions: %d %s of hosts share an identity" % (groups, "group" if groups == 1 else "groups"))
    else:
        lines.append("collisions: none")
    for key in ("hid", "system_uuid"):
        for group in inventory["shared_" + key]:
            lines.append("shared %s %s: %s" % (key, group[key], ", ".join(group["hosts"])))
    errors = {row["host"]: row["error"] for row in rows}
    for host in inventory["no_serial"]:
        lines.append("no serial: %s (%s)" % (host, errors[host]))
    for row in rows:
        if row["state"] not in ("ok", "no-serial"):
            lines.append("%s: %s (%s)" % (row["state"], row["host"], row["error"]))
    return lines


class FilterModule:
    def filters(self):
        return {"zim_serial_inventory": zim_serial_inventory, "zim_serial_csv": zim_serial_csv,
                "zim_serial_summary": zim_serial_summary}
