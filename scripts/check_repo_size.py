#!/usr/bin/env python3
"""Refuses a tracked file larger than a few megabytes outside assets/ and third_party/.

A profiler's output once came into the tree by accident (79 MB of stack lines); every clone then
carried it. Sources, tests and documents never come near the bound; the folders that hold bundled
fonts, pictures and third-party code are where large files may live, and even there they are
chosen, not dropped in.

    check_repo_size.py ROOT

Lists the files git tracks under ROOT (every file, skipping build folders, when ROOT is not a git
checkout) and exits 1 naming each file over the bound.
"""

import os
import subprocess
import sys

MAX_BYTES = 3 * 1024 * 1024
ALLOWED_FOLDERS = ("assets/", "third_party/")
# Folders of a working tree that are never tracked: what the builds and npm leave.
UNTRACKED_FOLDERS = (".git", "node_modules", ".cache")


def tracked_files(root):
    try:
        listing = subprocess.run(
            ["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True
        ).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    return [name for name in listing.decode("utf-8", "surrogateescape").split("\0") if name]


def all_files(root):
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [
            name for name in subfolders
            if name not in UNTRACKED_FOLDERS and not name.startswith("build")
        ]
        for name in files:
            found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def check(root):
    """Returns (path, size) for every file over the bound outside the allowed folders."""
    names = tracked_files(root)
    if names is None:
        names = all_files(root)
    problems = []
    for name in sorted(names):
        if name.startswith(ALLOWED_FOLDERS):
            continue
        path = os.path.join(root, name)
        # A tracked file deleted in the working tree is not there to measure.
        if not os.path.isfile(path):
            continue
        size = os.path.getsize(path)
        if size > MAX_BYTES:
            problems.append((name, size))
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    problems = check(root)
    for name, size in problems:
        print(
            f"{name}: {size / 1e6:.1f} MB, above the {MAX_BYTES / 1e6:.1f} MB a tracked file may have "
            f"outside {' and '.join(ALLOWED_FOLDERS)}"
        )
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
