#!/usr/bin/env python3
"""Fails when a C++ source of the project differs from what clang-format makes of it.

Usage: check_format.py <project root>. Names every file that needs `clang-format -i`.
"""
import concurrent.futures
import os
import pathlib
import shutil
import subprocess
import sys

FOLDERS = ("src", "runner", "webview", "tools", "bench", "tests")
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

    def differs(name: str) -> bool:
        with open(name, "rb") as source:
            original = source.read()
        formatted = subprocess.run([tool, "--style=file", name], capture_output=True, check=True).stdout
        return formatted != original

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        unformatted = [name for name, bad in zip(files, pool.map(differs, files)) if bad]
    for name in unformatted:
        print(f"not formatted: {pathlib.Path(name).relative_to(root)}")
    if unformatted:
        print(f"{len(unformatted)} file(s) differ from clang-format; run: clang-format -i <file>")
        return 1
    print(f"{len(files)} files formatted")
    return 0


if __name__ == "__main__":
    sys.exit(main())
