#!/usr/bin/env python3
"""Prints the architectures of the images in an OCI image layout, sorted, on
one line: those of the nested image index its own index names, or of the
manifests it names directly.
"""
import argparse
import json
import sys

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("layout", metavar="LAYOUT", help="an OCI image layout")
layout = parser.parse_args().layout
load = lambda d: json.load(open(f"{layout}/blobs/sha256/{d['digest'].split(':')[1]}"))
found = []
for entry in json.load(open(f"{layout}/index.json"))["manifests"]:
    if entry["mediaType"] == "application/vnd.oci.image.index.v1+json":
        found += [m["platform"]["architecture"] for m in load(entry)["manifests"]]
    else:
        found.append(load(load(entry)["config"])["architecture"])
print(" ".join(sorted(found)))
