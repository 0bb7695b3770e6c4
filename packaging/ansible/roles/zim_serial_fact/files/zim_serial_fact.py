# Ansible local fact, which the zim_serial_fact role installs as the executable
# facts.d/zim_serial.fact with an interpreter line: prints one JSON object with
# the machine's identity, identity.json's object (zim-serial-publish(8): its
# keys, and under STATES what each state holds). Run as root where the
# publisher is installed, the object is the publisher's own
# (`zim-serial-publish --print-identity`), its hid and UUID judged; elsewhere
# (no publisher, or as an ordinary user, who may have been granted only
# zim-serial's capability) the fact reads `zim-serial -r` itself, strictly,
# and the judgements are "" (hid_quality, uuid_quality and each class under
# serials): only the publisher judges. Anything the programs print but their
# own output becomes a state, never a value; the two states of the fact's own
# are tool-missing (no program could be run) and bad-output (what was wrong,
# or that the runs took over TIMEOUT_SECONDS; the output itself is left out).
# Always exits 0 with its JSON, so that Ansible shows the state instead of a
# failed fact. The JSON is ASCII, and its error text one line of printable
# ASCII of at most ERROR_LIMIT characters, cut where longer (one_line): the
# inventory playbook's controller loads this file for that rule.
#
# Usage: python3 zim_serial_fact.py   (no arguments; Ansible's setup module runs
#        the installed zim_serial.fact)
# Python 3.6 or later, the standard library only.
import json
import os
import re
import signal
import subprocess
import sys
import time

# For both runs of the tool together.
TIMEOUT_SECONDS = 30
# The longest error text; the controller (filter_plugins/zim_serial_inventory.py)
# takes this limit and one_line from here and refuses a longer text.
ERROR_LIMIT = 300
# The default PATH's folders after the caller's, in the default PATH's order:
# a local install comes before the package's /usr/bin.
FALLBACK_PATH = ("/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin")
TABLES = b"/sys/firmware/dmi/tables/"
# identity.json's keys in its order, and the serials judged under "serials".
KEYS = ("state", "hid", "system_uuid", "cpus", "error", "hid_quality", "uuid_quality", "serials")
SERIALS = ("baseboard", "system", "enclosure")

REPORT = re.compile(rb'hid = "((?:[0-9a-f]{32})?)"\nsystem_uuid = "([0-9A-F]{32})"\nPROC = ([1-9][0-9]{0,9})\n')
HID_LINE = re.compile(rb'hid = "(?:[0-9a-f]{32})?"\n')
TEXT = rb"[\x20-\x7e]+"
LOG_LINE = re.compile(rb"\[ERROR\]\[zim_serial\] (" + TEXT + rb")\n")
ERROR_REPORT = re.compile(rb"Error: (" + TEXT + rb")(?:\n\nCaused by:\n    (" + TEXT + rb"))?\n")


def find_program(name):
    folders = [d for d in os.environ.get("PATH", "").split(os.pathsep) if d]
    for folder in folders + [d for d in FALLBACK_PATH if d not in folders]:
        candidate = os.path.join(folder, name)
        # As a shell finds it: the first regular file that may be executed.
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return None


class Run:
    """One run of a program: its status and standard output; for zim-serial
    (`tool_errors`), its standard error split into the walk errors it logged
    and its error report (context, cause). The publisher's standard error is
    left aside: its object carries the errors."""

    def __init__(self, program, args, deadline, tool_errors=True):
        self.failure = None
        command = " ".join([os.path.basename(program)] + args)
        try:
            # A session of its own, so that the timeout ends the whole process
            # group: a wrapper's children too, which would otherwise live on
            # and hold the pipes open.
            process = subprocess.Popen([program] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"},
                                       start_new_session=True)
        except OSError as error:
            self.failure = ("tool-missing", "cannot run %s: %s" % (program, error.strerror))
            return
        try:
            stdout, stderr = process.communicate(timeout=max(deadline - time.monotonic(), 0.1))
        except subprocess.TimeoutExpired:
            end_group(process)
            self.failure = ("bad-output", "%s did not end within the fact's %d s" % (command, TIMEOUT_SECONDS))
            return
        # Whatever the program left behind in its group goes with it.
        end_group(process)
        self.status, self.stdout = process.returncode, stdout
        self.logged, self.context, self.cause = [], None, None
        rest = stderr if tool_errors else b""
        while True:
            line = LOG_LINE.match(rest)
            if not line:
                break
            self.logged.append(line.group(1).decode("ascii"))
            rest = rest[line.end():]
        report = ERROR_REPORT.fullmatch(rest)
        if report:
            self.context = report.group(1).decode("ascii")
            self.cause = report.group(2).decode("ascii") if report.group(2) else None
        elif rest:
            self.failure = ("bad-output", "%s wrote something other than its log and error lines on "
                            "standard error" % command)

    def error_text(self):
        parts = list(self.logged)
        if self.context:
            parts.append(self.context + (": " + self.cause if self.cause else ""))
        return "; ".join(parts)


def end_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except OSError:
        pass  # the group has ended already
    process.wait()
    for pipe in (process.stdout, process.stderr):
        pipe.close()


def bad_output(command, expected, run):
    return {"state": "bad-output",
            "error": "%s exited with status %d and printed something other than %s" % (command, run.status, expected)}


def from_publisher(publisher, deadline):
    """The publisher's object, its keys checked and its values left to the
    controller, which checks every fact it takes."""
    run = Run(publisher, ["--print-identity"], deadline, tool_errors=False)
    if run.failure:
        return {"state": run.failure[0], "error": run.failure[1]}
    try:
        # The publisher writes ASCII: a byte above 7Fh is bad output, not a crash.
        fact = json.loads(run.stdout.decode("ascii")) if run.status == 0 else None
    except ValueError:
        fact = None
    if not (isinstance(fact, dict) and set(fact) == set(KEYS) and isinstance(fact["error"], str)):
        return bad_output("zim-serial-publish --print-identity", "identity.json's object", run)
    return fact


def gather():
    # The publisher reads the tables as root does: as another user the tool,
    # which the administrator may have granted the capability, reads them.
    publisher = find_program("zim-serial-publish") if os.geteuid() == 0 else None
    if publisher is not None:
        return from_publisher(publisher, time.monotonic() + TIMEOUT_SECONDS)
    tool = find_program("zim-serial")
    if tool is None:
        return {"state": "tool-missing", "error": "no zim-serial in PATH or in " + ", ".join(FALLBACK_PATH)}
    deadline = time.monotonic() + TIMEOUT_SECONDS
    report = Run(tool, ["-r"], deadline)
    if report.failure:
        return {"state": report.failure[0], "error": report.failure[1]}
    if report.status == 0 and report.context is None:
        lines = REPORT.fullmatch(report.stdout)
        if not lines:
            return bad_output("zim-serial -r", "its three report lines", report)
        fact = {"state": "ok", "hid": lines.group(1).decode("ascii"),
                "system_uuid": lines.group(2).decode("ascii"), "cpus": int(lines.group(3)),
                "error": report.error_text()}
        if fact["hid"]:
            return fact
        # The report leaves out why the serial cannot be derived; a plain run
        # says it, and must fail as the report's empty hid says it does.
        plain = Run(tool, [], deadline)
        if plain.failure:
            return {"state": plain.failure[0], "error": plain.failure[1]}
        if plain.status != 1 or plain.stdout or plain.context is None:
            return bad_output("zim-serial", "an error where -r gave no serial", plain)
        fact.update(state="no-serial", error=plain.error_text())
        return fact
    # A failed report prints at most its hid line before the error report.
    if report.status != 1 or report.context is None or not (report.stdout == b"" or HID_LINE.fullmatch(report.stdout)):
        return bad_output("zim-serial -r", "its report or an error", report)
    missing = (report.context.encode("ascii").startswith(b"Can't open " + TABLES) and
               report.cause is not None and report.cause.endswith("(os error 2)"))
    return {"state": "tables-missing" if missing else "tool-error", "error": report.error_text()}


def one_line(text):
    """The error text as the controller takes it: printable ASCII (a path that
    is not UTF-8 included), cut to ERROR_LIMIT characters."""
    text = "".join(c if " " <= c <= "~" else "?" for c in text)
    return text if len(text) <= ERROR_LIMIT else text[:ERROR_LIMIT - 3] + "..."


def main():
    # In identity.json's order; where the fact reads the tool itself, nothing judged.
    fact = {key: "" for key in KEYS}
    fact.update(cpus=None, serials={serial: "" for serial in SERIALS})
    fact.update(gather())
    fact["error"] = one_line(fact["error"])
    json.dump(fact, sys.stdout)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
