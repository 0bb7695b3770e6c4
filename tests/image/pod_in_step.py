#!/usr/bin/env python3
"""Holds the shipped Pod (packaging/kubernetes/zim-serial-pod.yaml) to the pod
template of the shipped DaemonSet (zim-serial.yaml): the same spec and labels
but for the differences a Pod played by Podman needs, each named here (the
restart policy, the report as the one container, no idle container), and the
same image version as the build. Prints what differs and exits 1.
"""
import argparse
import copy
import sys

import yaml

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("daemonset_file", metavar="DAEMONSET.yaml")
parser.add_argument("pod_file", metavar="POD.yaml")
parser.add_argument("version", metavar="VERSION", help="the build's version")
options = parser.parse_args()
daemonset_file, pod_file, version = options.daemonset_file, options.pod_file, options.version


def kinds(path):
    return {d["kind"]: d for d in yaml.safe_load_all(open(path)) if d}


template = kinds(daemonset_file)["DaemonSet"]["spec"]["template"]
pod = kinds(pod_file)["Pod"]
problems = []

# The differences a Pod needs, undone: what is left must be the template.
spec = copy.deepcopy(pod["spec"])
template_spec = copy.deepcopy(template["spec"])
if spec.pop("restartPolicy", None) != "Never":
    problems.append("the Pod's restartPolicy is not Never")
if template_spec.get("restartPolicy", "Always") != "Always":
    problems.append("the DaemonSet's pod has a restart policy of its own")
# The DaemonSet's init container report is the Pod's one container, and the
# DaemonSet's idle container has none in the Pod (Podman's infra container
# holds the pod).
report = {}
for which, containers in (("Pod", spec.pop("containers", [])), ("DaemonSet", template_spec.get("initContainers", []))):
    found = [c for c in containers if c["name"] == "report"]
    if len(containers) != 1 or len(found) != 1:
        problems.append(f"the {which}'s {'containers are' if which == 'Pod' else 'init containers are'} "
                        f"{[c['name'] for c in containers]}, not report alone")
    else:
        report[which] = found[0]
if [c["name"] for c in template_spec.pop("containers", [])] != ["idle"]:
    problems.append("the DaemonSet's containers are not the idle one alone")
if "initContainers" in spec:
    problems.append("the Pod has init containers")
template_spec.pop("initContainers", None)
images = {which: c["image"] for which, c in report.items()}
if images.get("Pod") != f"localhost/zim-serial:{version}":
    problems.append(f"the Pod's image is {images.get('Pod')}, not podman load's localhost/zim-serial:{version}")
if not images.get("DaemonSet", "").endswith(f"/zim-serial:{version}"):
    problems.append(f"the DaemonSet's image {images.get('DaemonSet')} is not zim-serial:{version}")
if len(report) == 2 and dict(report["Pod"], image=images["DaemonSet"]) != report["DaemonSet"]:
    problems.append(f"the report container differs: Pod {report['Pod']!r}, DaemonSet {report['DaemonSet']!r}")

if spec != template_spec:
    for key in sorted(set(spec) | set(template_spec)):
        if spec.get(key) != template_spec.get(key):
            problems.append(f"spec.{key} differs: Pod {spec.get(key)!r}, DaemonSet {template_spec.get(key)!r}")
if pod["metadata"].get("labels") != template["metadata"].get("labels"):
    problems.append("the labels differ")
if pod["metadata"].get("annotations"):
    problems.append(f"the Pod has annotations: {pod['metadata']['annotations']}")

if problems:
    print("; ".join(problems))
    sys.exit(1)
