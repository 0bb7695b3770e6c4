#!/usr/bin/env python3
"""Asks every program of the source tree for its usage, as a reader would,
and checks that --help answers and does nothing else.

Usage: tests/scripts/help_test.py [SOURCE_TREE]   (default: this file's tree)

The programs are the tree's executable files that start with "#!", found
anew on each run (the files git lists, tracked or new but not ignored; every
file but the build trees outside a checkout), so that a script added later
is checked without being named here. Each one, run with --help alone in a
copy of the tree, must:
  - exit 0, with a "Usage:" or "usage:" line on standard output that names it;
  - leave every file of the copy as it was and add none;
  - write nothing to its home or temporary folder;
  - leave no process behind (this test adopts whatever a program leaves).
A program whose text neither handles --help nor sources scripts/lib.sh,
which does, fails without being run: run, it would do its work.
"""

import ctypes
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True
TIMEOUT = 30
PR_SET_CHILD_SUBREAPER = 36
# What answers --help: the library, sourced; a program's own handling;
# argparse's.
ANSWERS_HELP = re.compile(rb"^\s*(\.|source)\s.*lib\.sh|--help|argparse", re.MULTILINE)


def tree_files(source):
    """The tree's files, relative to it: git's list, or a walk without the build trees."""
    listed = subprocess.run(["git", "-C", str(source), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True)
    if listed.returncode == 0:
        names = {name for name in listed.stdout.decode().split("\0") if name}
        # Deleted but not yet committed files are listed and absent.
        return sorted(name for name in names if os.path.lexists(source / name))
    files = []
    for folder, subfolders, names in os.walk(source):
        subfolders[:] = [name for name in subfolders
                         if name != ".git" and name != "dist" and not name.startswith("build")]
        files += [os.path.relpath(os.path.join(folder, name), source) for name in names]
    return sorted(files)


def programs(source, files):
    found = []
    for name in files:
        path = source / name
        if path.is_file() and not path.is_symlink() and os.access(path, os.X_OK):
            with open(path, "rb") as file:
                if file.read(2) == b"#!":
                    found.append(name)
    return found


def snapshot(folder):
    """Every entry under FOLDER: its kind, mode and, for a file, the SHA-256 of its bytes."""
    state = {}
    for path in sorted(Path(folder).rglob("*")):
        info = path.lstat()
        entry = (info.st_mode,)
        if path.is_file() and not path.is_symlink():
            entry += (hashlib.sha256(path.read_bytes()).hexdigest(),)
        elif path.is_symlink():
            entry += (os.readlink(path),)
        state[str(path.relative_to(folder))] = entry
    return state


def differences(before, after):
    said = [f"created {name}" for name in sorted(after.keys() - before.keys())]
    said += [f"removed {name}" for name in sorted(before.keys() - after.keys())]
    said += [f"changed {name}" for name in sorted(before.keys() & after.keys()) if before[name] != after[name]]
    return said


def adopted_children():
    """The processes whose parent is this one: after a run, those it left behind."""
    children = []
    for task in Path("/proc/self/task").iterdir():
        children += [int(pid) for pid in (task / "children").read_text().split()]
    return children


def end_leftovers():
    """Ends the processes a program left, and returns how each was started."""
    left = []
    for pid in adopted_children():
        try:
            left.append(Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode().strip())
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except (OSError, ChildProcessError):
            pass
    return left


def check(name, copy, work):
    """What is wrong with NAME's --help; empty when nothing is."""
    program = copy / name
    if not ANSWERS_HELP.search(program.read_bytes()):
        return ["handles no --help and does not source scripts/lib.sh: not run, since it would do its work"]
    home, temporary = work / "home", work / "tmp"
    for folder in (home, temporary):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir()
    environment = {key: value for key, value in os.environ.items() if not key.startswith("XDG_")}
    environment.update(HOME=str(home), TMPDIR=str(temporary))
    before = snapshot(copy)
    problems = []
    # Its output goes to files, not pipes, so that its end is seen when it
    # exits, whatever it left holding them.
    with tempfile.TemporaryFile(dir=work) as out_file, tempfile.TemporaryFile(dir=work) as err_file:
        process = subprocess.Popen([str(program), "--help"], cwd=copy, env=environment, stdin=subprocess.DEVNULL,
                                   stdout=out_file, stderr=err_file, start_new_session=True)
        try:
            process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            problems.append(f"still running after {TIMEOUT} s")
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        # What the program started and left has to reach this process once
        # the program's own process has gone.
        time.sleep(0.05)
        left = end_leftovers()
        out_file.seek(0)
        err_file.seek(0)
        out, err = out_file.read(), err_file.read()
    if process.returncode != 0:
        problems.append(f"exit status {process.returncode}; standard error: {err.decode(errors='replace').strip()}")
    usage = [line for line in out.decode(errors="replace").splitlines()
             if re.match(r"\s*[Uu]sage:", line)]
    if not usage:
        problems.append("no Usage: line on standard output")
    elif not any(Path(name).name in line for line in usage):
        problems.append(f"its Usage: line names another program: {usage[0].strip()}")
    problems += differences(before, snapshot(copy))
    problems += [f"wrote {entry} in its home or temporary folder"
                 for entry in sorted(snapshot(home)) + sorted(snapshot(temporary))]
    problems += [f"left a process running: {command}" for command in left]
    return problems


def main():
    if sys.argv[1:2] == ["--help"]:
        print(__doc__.strip())
        return 0
    if len(sys.argv) > 2:
        print("usage: tests/scripts/help_test.py [SOURCE_TREE]", file=sys.stderr)
        return 2
    source = Path(sys.argv[1] if len(sys.argv) == 2 else Path(__file__).resolve().parent.parent.parent).resolve()
    # Whatever a program leaves running is adopted by this process, not by
    # init, so that it is seen and ended here.
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print(f"help_test: prctl(PR_SET_CHILD_SUBREAPER): {os.strerror(ctypes.get_errno())}", file=sys.stderr)
        return 1
    files = tree_files(source)
    found = programs(source, files)
    if not found:
        print(f"help_test: no programs in {source}", file=sys.stderr)
        return 1
    failed = 0
    with tempfile.TemporaryDirectory(prefix="zim-help-test.") as work:
        work = Path(work)
        # A copy of the tree, in which each program runs: what one changes
        # there is seen, and the tree itself, which other tests are using,
        # is never touched.
        copy = work / "tree"
        for name in files:
            target = copy / name
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source / name, target, follow_symlinks=False)
        for name in found:
            problems = check(name, copy, work)
            if problems:
                failed += 1
                print(f"FAIL  {name} --help:\n        " + "\n        ".join(problems))
            else:
                print(f"ok    {name} --help")
    print(f"help_test: {len(found) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
