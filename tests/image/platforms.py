"""Prints the architectures of the images in an OCI image layout, sorted, on
one line: those of the nested image index its own index names, or of the
manifests it names directly.
Usage: platforms.py LAYOUT
"""
import json
import sys

layout = sys.argv[1]
load = lambda d: json.load(open(f"{layout}/blobs/sha256/{d['digest'].split(':')[1]}"))
found = []
for entry in json.load(open(f"{layout}/index.json"))["manifests"]:
    if entry["mediaType"] == "application/vnd.oci.image.index.v1+json":
        found += [m["platform"]["architecture"] for m in load(entry)["manifests"]]
    else:
        found.append(load(load(entry)["config"])["architecture"])
print(" ".join(sorted(found)))
