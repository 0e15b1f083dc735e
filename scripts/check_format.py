#!/usr/bin/env python3
"""Fails when a C++ source of the project differs from what clang-format makes of it.

Usage: check_format.py <project root>. Names every file that needs `clang-format -i`.
"""
import concurrent.futures
import os
import pathlib
import re
import shutil
import subprocess
import sys

FOLDERS = ("src", "runner", "webview", "tools", "bench", "tests", "fuzz")
SUFFIXES = (".cpp", ".h")


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    tool = shutil.which("clang-format") or shutil.which("clang-format-14")
    if tool is None:
        print("clang-format is not installed (scripts/install-deps.sh installs it)")
        return 1
    files = sorted(
        str(path)
        for folder in FOLDERS
        for path in (root / folder).rglob("*")
        if path.suffix in SUFFIXES and path.is_file()
    )

    # One clang-format process per file spends most of its time starting up; a few processes over
    # large batches check the whole tree in seconds.
    workers = os.cpu_count() or 2
    size = max(50, -(-len(files) // workers))
    batches = [files[i : i + size] for i in range(0, len(files), size)]
    violation = re.compile(r"^(.+?):\d+:\d+: (?:error|warning): code should be clang-formatted")

    def check(batch: list) -> tuple:
        run = subprocess.run([tool, "--style=file", "--dry-run", "--Werror", *batch], capture_output=True, text=True)
        # clang-format echoes each offending source line after its diagnostic: only names of this
        # batch count, so an echoed line that looks like a diagnostic adds nothing.
        names = set(batch)
        named = {m.group(1) for m in map(violation.match, run.stderr.splitlines()) if m and m.group(1) in names}
        failed = run.returncode != 0 and not named
        return named, run.stderr if failed else ""

    unformatted = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for named, failure in pool.map(check, batches):
            if failure:
                print(failure)
                return 1
            unformatted.extend(named)
    unformatted.sort()
    for name in unformatted:
        print(f"not formatted: {pathlib.Path(name).relative_to(root)}")
    if unformatted:
        print(f"{len(unformatted)} file(s) differ from clang-format; run: clang-format -i <file>")
        return 1
    print(f"{len(files)} files formatted")
    return 0


if __name__ == "__main__":
    sys.exit(main())
