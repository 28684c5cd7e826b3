#!/usr/bin/env python3
"""Prints the process ids of the demo's shells, one a line: the processes of this user that run
PROGRAM (itself, or as a script through its interpreter) with BRISKO_DATA_DIR=FOLDER in their
environment. A shell that restarts itself starts a new process of the same program, detached
from the demo, that inherits the environment; this is how the demo finds it.

    demo_shells.py PROGRAM FOLDER
"""

import os
import sys


def read(path):
    with open(path, "rb") as f:
        return f.read()


def runs(pid, program):
    """True when the process runs `program`, directly or as the script after its interpreter."""
    exe = os.readlink(f"/proc/{pid}/exe")
    if exe.removesuffix(" (deleted)") == program:
        return True
    argv = read(f"/proc/{pid}/cmdline").split(b"\0")
    if len(argv) < 2 or not argv[1]:
        return False
    script = os.path.join(os.readlink(f"/proc/{pid}/cwd"), os.fsdecode(argv[1]))
    return os.path.realpath(script) == program


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: demo_shells.py PROGRAM FOLDER")
    program = os.path.realpath(sys.argv[1])
    marker = os.fsencode("BRISKO_DATA_DIR=" + sys.argv[2])
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            if runs(name, program) and marker in read(f"/proc/{name}/environ").split(b"\0"):
                print(name)
        except OSError:
            continue  # gone meanwhile, or another user's


if __name__ == "__main__":
    main()
