"""Writes the OCI runtime configuration under which the containerd test runs
the image with ctr run --config: containerd's own default (ctr oci spec),
hardened as the README's engine lines harden every engine: a read-only root,
no capability in any set, no new privileges, a network namespace of its own
with nothing in it, and /sys/firmware unmasked only to put a tmpfs there with
the tables' folder bound read-only on /sys/firmware/dmi/tables.
Usage: ctr_spec.py DEFAULT-SPEC ROOTFS TABLES OUT ENTRYPOINT [ARG...]
"""
import json
import sys

default, rootfs, tables, out, *args = sys.argv[1:]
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
json.dump(spec, open(out, "w"), indent=1)
