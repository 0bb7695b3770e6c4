#!/usr/bin/env python3
"""Writes the OCI runtime configuration under which the containerd test runs
the image with ctr run --config: containerd's own default (ctr oci spec),
hardened as the README's engine lines harden every engine: a read-only root,
no capability in any set, no new privileges, a network namespace of its own
with nothing in it, and /sys/firmware unmasked only to put a tmpfs there with
the tables' folder bound read-only on /sys/firmware/dmi/tables.
"""
import argparse
import json
import sys

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("default", metavar="DEFAULT-SPEC", help="containerd's default configuration (ctr oci spec)")
parser.add_argument("rootfs", metavar="ROOTFS", help="the image's snapshot, mounted")
parser.add_argument("tables", metavar="TABLES", help="the folder bound on /sys/firmware/dmi/tables")
parser.add_argument("out", metavar="OUT", help="the configuration to write")
parser.add_argument("args", metavar="ENTRYPOINT [ARG...]", nargs=argparse.REMAINDER, help="the process")
options = parser.parse_args()
default, rootfs, tables, out, args = options.default, options.rootfs, options.tables, options.out, options.args
if not args:
    parser.error("the entrypoint is missing")
spec = json.load(open(default))
spec["root"] = {"path": rootfs, "readonly": True}
process = spec["process"]
process["args"] = args
process["terminal"] = False
process["user"] = {"uid": 0, "gid": 0}
process["capabilities"] = {kind: [] for kind in ("bounding", "effective", "inheritable", "permitted", "ambient")}
process["noNewPrivileges"] = True
linux = spec["linux"]
if "/sys/firmware" not in linux.get("maskedPaths", []):
    sys.exit("containerd's default configuration no longer masks /sys/firmware: the test would prove nothing")
linux["maskedPaths"] = [p for p in linux["maskedPaths"] if p != "/sys/firmware"]
if {"type": "network"} not in linux["namespaces"]:
    linux["namespaces"].append({"type": "network"})
spec["mounts"] += [
    {"destination": "/sys/firmware", "type": "tmpfs", "source": "tmpfs",
     "options": ["nosuid", "nodev", "noexec", "mode=0755", "size=64k"]},
    {"destination": "/sys/firmware/dmi/tables", "type": "bind", "source": tables,
     "options": ["rbind", "ro", "nosuid", "nodev", "noexec"]},
]
open(out, "w").write(json.dumps(spec, indent=1) + "\n")
