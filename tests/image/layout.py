#!/usr/bin/env python3
"""Checks the image archives that scripts/image writes, unpacked: the archive
of both platforms (an OCI layout whose index names one nested image index of
both) and each platform's own (that platform's manifest alone, named in both
the OCI index and Docker's manifest.json, with exactly its blobs, the same
bytes as in the archive of both). The annotations and labels must carry the
version, the commit and its time; each image has one layer.
Prints, for each platform, "ARCH CONFIG-DIGEST LAYER-PATH" (the layer in the
archive of both), then one "problem TEXT" line for each fault.
"""
import argparse
import hashlib
import json
import os
import sys

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
for name in ("LAYOUT", "REF", "VERSION", "REVISION", "CREATED"):
    parser.add_argument(name.lower(), metavar=name)
parser.add_argument("singles", metavar="ARCH=SINGLE-LAYOUT", nargs="+", help="each platform's archive, unpacked")
options = parser.parse_args()
layout, ref, version, revision, created, singles = (options.layout, options.ref, options.version, options.revision,
                                                    options.created, options.singles)
blob = lambda root, d: f"{root}/blobs/sha256/{d['digest'].split(':')[1]}"
load = lambda root, d: json.load(open(blob(root, d)))
problems = []

top = json.load(open(f"{layout}/index.json"))["manifests"]
if [m.get("annotations", {}).get("org.opencontainers.image.ref.name") for m in top] != [ref]:
    problems.append(f"the layout's index names no single image {ref}")
index = load(layout, top[0])
want = {"org.opencontainers.image.title": "zim-serial", "org.opencontainers.image.version": version,
        "org.opencontainers.image.licenses": "MIT", "org.opencontainers.image.created": created,
        "org.opencontainers.image.revision": revision}
by_arch = {}
for m in index["manifests"]:
    arch = m["platform"]["architecture"]
    by_arch[arch] = m
    manifest = load(layout, m)
    config = load(layout, manifest["config"])
    for key, value in want.items():
        if manifest["annotations"].get(key) != value or config["config"]["Labels"].get(key) != value:
            problems.append(f"{arch}: {key} is not {value}")
    if config["created"] != created or config["architecture"] != arch or config["config"]["Entrypoint"] != ["/zim-serial"]:
        problems.append(f"{arch}: the config's time, architecture or entrypoint is wrong")
    if len(manifest["layers"]) != 1:
        problems.append(f"{arch}: {len(manifest['layers'])} layers")
    print(arch, manifest["config"]["digest"].split(":")[1], blob(layout, manifest["layers"][0]))

for single in singles:
    arch, _, root = single.partition("=")
    name = f"the {arch} archive"
    if arch not in by_arch:
        problems.append(f"{name}: the archive of both has no {arch} image")
        continue
    entries = json.load(open(f"{root}/index.json"))["manifests"]
    if len(entries) != 1 or entries[0]["digest"] != by_arch[arch]["digest"] \
            or entries[0].get("platform", {}).get("architecture") != arch \
            or entries[0].get("annotations", {}).get("org.opencontainers.image.ref.name") != ref:
        problems.append(f"{name}: its index is not the {arch} manifest alone, named {ref}")
        continue
    manifest = load(root, entries[0])
    digests = {d["digest"].split(":")[1] for d in [entries[0], manifest["config"], *manifest["layers"]]}
    docker = json.load(open(f"{root}/manifest.json"))
    wanted = [{"Config": f"blobs/sha256/{manifest['config']['digest'].split(':')[1]}", "RepoTags": [ref],
               "Layers": [f"blobs/sha256/{d['digest'].split(':')[1]}" for d in manifest["layers"]]}]
    if docker != wanted:
        problems.append(f"{name}: manifest.json is {docker}, not {wanted}")
    held = set(os.listdir(f"{root}/blobs/sha256"))
    if held != digests:
        problems.append(f"{name}: holds the blobs {sorted(held)}, not its manifest's, config's and layer's")
    for digest in held & digests:
        data = open(f"{root}/blobs/sha256/{digest}", "rb").read()
        if hashlib.sha256(data).hexdigest() != digest or data != open(f"{layout}/blobs/sha256/{digest}", "rb").read():
            problems.append(f"{name}: the blob {digest} is not the archive of both's")

for problem in problems:
    print("problem", problem)
