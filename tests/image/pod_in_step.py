#!/usr/bin/env python3
"""Holds the shipped Pod (packaging/kubernetes/zim-serial-pod.yaml) to the pod
template of the shipped DaemonSet (zim-serial.yaml): the same spec and labels
but for the differences a Pod played by Podman needs, each named here, and the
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
if spec.pop("restartPolicy", None) != "Never":
    problems.append("the Pod's restartPolicy is not Never")
if template["spec"].get("restartPolicy", "Always") != "Always":
    problems.append("the DaemonSet's pod has a restart policy of its own")
images = {}
for which, source in (("Pod", spec), ("DaemonSet", template["spec"])):
    report = [c for c in source.get("initContainers", []) if c["name"] == "report"]
    if len(report) != 1:
        problems.append(f"the {which} has no one init container report")
        continue
    images[which] = report[0]["image"]
if images.get("Pod") != f"localhost/zim-serial:{version}":
    problems.append(f"the Pod's image is {images.get('Pod')}, not podman load's localhost/zim-serial:{version}")
if not images.get("DaemonSet", "").endswith(f"/zim-serial:{version}"):
    problems.append(f"the DaemonSet's image {images.get('DaemonSet')} is not zim-serial:{version}")
for c in spec.get("initContainers", []):
    if c["name"] == "report":
        c["image"] = images.get("DaemonSet")

if spec != template["spec"]:
    for key in sorted(set(spec) | set(template["spec"])):
        if spec.get(key) != template["spec"].get(key):
            problems.append(f"spec.{key} differs: Pod {spec.get(key)!r}, DaemonSet {template['spec'].get(key)!r}")
if pod["metadata"].get("labels") != template["metadata"].get("labels"):
    problems.append("the labels differ")
if pod["metadata"].get("annotations") != {"io.podman.annotations.init.container.type": "always"}:
    problems.append("the Pod's annotations are not the one that keeps the report container")

if problems:
    print("; ".join(problems))
    sys.exit(1)
