#!/usr/bin/env python3
"""Prints one command of the README as a user copies it, so that a test runs
the text the README shows: the code line (indented four spaces) that starts
with PREFIX and, where given, holds CONTAINS somewhere in the command, with
the lines that continue it (after a trailing backslash, "||" or "&&"), as
they stand. Exits 1, saying so, unless exactly one command matches.
"""
import argparse
import sys

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("readme", metavar="README", help="the README")
parser.add_argument("prefix", metavar="PREFIX", help="what the command starts with")
parser.add_argument("contains", metavar="CONTAINS", nargs="?", default="", help="what the command holds")
options = parser.parse_args()

lines = open(options.readme).read().splitlines()
commands = []
index = 0
while index < len(lines):
    line = lines[index]
    index += 1
    if not line.startswith("    ") or not line[4:].startswith(options.prefix):
        continue
    command = [line[4:]]
    # A comment after the last word does not end the command's line.
    while command[-1].split(" #")[0].rstrip().endswith(("\\", "||", "&&")) and index < len(lines):
        command.append(lines[index][4:])
        index += 1
    text = "\n".join(command)
    if options.contains in text:
        commands.append(text)
if len(commands) != 1:
    sys.exit(f"{options.readme}: {len(commands)} commands start with {options.prefix!r}"
             f"{' and hold ' + repr(options.contains) if options.contains else ''}, not one")
print(commands[0])
