#!/usr/bin/env python3
"""Prints the image of the shipped Pod's first container (the idle one), for
tests/image/kube, which puts an image of its own under that name."""
import argparse

import yaml

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("pod", metavar="POD.yaml", help="the Pod's manifest")
pod = next(d for d in yaml.safe_load_all(open(parser.parse_args().pod)) if d and d["kind"] == "Pod")
print(pod["spec"]["containers"][0]["image"])
