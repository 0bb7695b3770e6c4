#!/usr/bin/env python3
"""Checks what the bill of materials of a binary (zim-serial or
zim-serial-publish) says against facts gathered elsewhere (the shipped
binary's digest, git, dpkg-query): the binary by name and digest, the commit, the compiler, and exactly the given library packages at the given
versions, each with the package URL of that Debian package.
Prints what is wrong and exits 1; prints nothing and exits 0 otherwise.
Usage: tests/release/sbom_facts.py BOM NAME SHA256 COMMIT COMPILER=VERSION PACKAGE=VERSION...
(scripts/check-release runs it on each bill of materials of a release)
"""
import json
import sys
from urllib.parse import quote

# The usage is the text above, as every program of the tree prints its header.
if sys.argv[1:2] == ["--help"]:
    print(__doc__.strip())
    sys.exit(0)
if len(sys.argv) < 6:
    print(__doc__.strip().splitlines()[-2], file=sys.stderr)
    sys.exit(2)
bom_file, name, digest, commit, compiler, *libraries = sys.argv[1:]
bom = json.load(open(bom_file))
problems = []


def pair(text):
    name, _, version = text.partition("=")
    return name, version


binary = bom["metadata"]["component"]
if binary.get("name") != name or binary.get("bom-ref") != name:
    problems.append(f"the component is {binary.get('name')}, not {name}")
if [h.get("content") for h in binary.get("hashes", []) if h.get("alg") == "SHA-256"] != [digest]:
    problems.append(f"the binary's SHA-256 is not the shipped binary's {digest}")
if {p["name"]: p["value"] for p in binary.get("properties", [])}.get("zim-serial:commit") != commit:
    problems.append(f"the commit is not {commit}")

tools = [c for f in bom.get("formulation", []) for c in f.get("components", [])]
if [(c["name"], c["version"]) for c in tools] != [pair(compiler)]:
    problems.append(f"the compiler is {[(c['name'], c['version']) for c in tools]}, not {pair(compiler)}")

found = {(c["name"], c["version"]) for c in bom.get("components", []) if c.get("type") == "library"}
wanted = {pair(p) for p in libraries}
if found != wanted:
    problems.append(f"the libraries are {sorted(found)}, not {sorted(wanted)}")
for c in bom.get("components", []):
    prefix = f"pkg:deb/debian/{c['name']}@{quote(c['version'], safe='')}?arch="
    if not c.get("purl", "").startswith(prefix):
        problems.append(f"{c['name']}'s package URL {c.get('purl')} is not {prefix}...")
    if not any(d["ref"] == name and c["bom-ref"] in d.get("dependsOn", []) for d in bom.get("dependencies", [])):
        problems.append(f"{name} does not depend on {c['name']}")

if problems:
    print("; ".join(problems))
    sys.exit(1)
