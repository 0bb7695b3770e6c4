#!/usr/bin/env python3
"""Checks the feature file that zim-serial-publish nfd=FOLDER wrote, as
node-feature-discovery's local source reads it: FOLDER holds the file
zim-serial alone (no new file left beside it), root's and of mode 0644; its
lines are exactly the hid and system-uuid labels that the report (what
zim-serial -r printed on the same tables) holds, each followed by its
quality's label and both left out where the report's value is empty, then the
state label; and each label's name, with the
prefix NFD gives it, and its value are valid under Kubernetes' label rules.
Prints what is wrong and exits 1; prints nothing and exits 0 otherwise.
"""
import argparse
import os
import re
import stat
import sys

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("folder", metavar="FOLDER", help="the folder the publisher wrote")
parser.add_argument("report_file", metavar="REPORT", help="what zim-serial -r printed on the same tables")
parser.add_argument("state", metavar="STATE", help="the state the file must say")
options = parser.parse_args()
folder, report_file, state = options.folder, options.report_file, options.state
problems = []

# Kubernetes' rules: a name (after the prefix NFD puts before a name without
# one) of 1 to 63 characters, a value of at most 63, both of this pattern.
pattern = re.compile(r"(([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9])?")
prefix = "feature.node.kubernetes.io"

report = dict(re.findall(r'^(\w+) = "(.*)"$', open(report_file).read(), re.M))
# Each value's line, then its quality's, whose value the report does not say:
# any of the verdicts zim-serial-publish(8) names.
wanted = []
for key, name, quality, verdicts in (("hid", "hid", "hid-quality", "strong|partial|weak"),
                                    ("system_uuid", "system-uuid", "uuid-quality", "informative|placeholder")):
    if report.get(key):
        wanted += [re.escape(f"zim-serial.{name}={report[key]}"), re.escape(f"zim-serial.{quality}=") + f"({verdicts})"]
wanted.append(re.escape(f"zim-serial.state={state}"))

entries = sorted(os.listdir(folder))
if entries != ["zim-serial"]:
    problems.append(f"the folder holds {entries}, not the file zim-serial alone")
path = os.path.join(folder, "zim-serial")
if os.path.lexists(path):
    info = os.lstat(path)
    if not stat.S_ISREG(info.st_mode) or stat.S_IMODE(info.st_mode) != 0o644 or info.st_uid != 0:
        problems.append(f"the file is not root's regular file of mode 0644: {oct(info.st_mode)}, uid {info.st_uid}")
    data = open(path, "rb").read()
    if not data.endswith(b"\n"):
        problems.append("the file's last line has no line feed")
    lines = data.decode("ascii", "replace").splitlines()
    if len(lines) != len(wanted) or not all(re.fullmatch(w, line) for w, line in zip(wanted, lines)):
        problems.append(f"the lines are {lines}, not {wanted}")
    for line in lines:
        name, _, value = line.partition("=")
        if "/" in name or not (0 < len(name) <= 63 and pattern.fullmatch(name)):
            problems.append(f"the label name {prefix}/{name} breaks Kubernetes' rules")
        if not (len(value) <= 63 and pattern.fullmatch(value)):
            problems.append(f"the label value {value!r} breaks Kubernetes' rules")

if problems:
    print("; ".join(problems))
    sys.exit(1)
