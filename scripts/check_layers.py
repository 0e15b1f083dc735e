#!/usr/bin/env python3
"""Checks the include directions of the application library.

The layers, from left to right: app -> features -> shared -> core -> platform. A file may include
its own layer and the layers to its right, never one to its left. src/main.cpp and src/bootstrap.*
belong to app. A feature reaches another feature only through that feature's
features/<other>/<name>_providers.h and its domain/ folder. A feature's data/ and domain/ show
nothing: they include no presentation/ folder and no shared widget; domain/ does not include the
database layer (core/persistence/) either. Nothing in src/ may include a
file that only exists under tests/.

Usage: check_layers.py [SOURCE_ROOT]   (default: the repository this script sits in)
Prints one line per offending include, "file:line: #include ...", and exits with 1 when there is
any.
"""

import os
import re
import sys

LAYERS = ["app", "features", "shared", "core", "platform"]
RANK = {name: index for index, name in enumerate(LAYERS)}
APP_FILES = {"main.cpp", "bootstrap.cpp", "bootstrap.h"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def layer_of_source(relative):
    """The layer of a file given by its path relative to src/, or None outside the layers."""
    parts = relative.split("/")
    if len(parts) == 1:
        return "app" if parts[0] in APP_FILES else None
    return parts[0] if parts[0] in RANK else None


def layer_of_include(target):
    parts = target.split("/")
    if len(parts) == 1:
        return "app" if target in APP_FILES else None
    return parts[0] if parts[0] in RANK else None


def feature_of(path):
    parts = path.split("/")
    if len(parts) >= 3 and parts[0] == "features":
        return parts[1]
    return None


def feature_entry_allowed(target):
    """Whether another feature may include this path: its providers header or its domain types."""
    parts = target.split("/")
    if len(parts) == 3 and parts[2].endswith("_providers.h"):
        return True
    return len(parts) >= 4 and parts[2] == "domain"


def problem_of(relative, target, src_root, tests_root):
    source_layer = layer_of_source(relative)
    if source_layer is None:
        return None
    target_layer = layer_of_include(target)
    if target_layer is None:
        if tests_root and os.path.isfile(os.path.join(tests_root, target)) and not os.path.isfile(
            os.path.join(src_root, target)
        ):
            return "the library includes a test file"
        return None
    if RANK[target_layer] < RANK[source_layer]:
        return "%s includes %s, a layer to its left" % (source_layer, target_layer)
    source_feature = feature_of(relative)
    target_feature = feature_of(target)
    if source_feature and relative.split("/")[2] in ("data", "domain"):
        if target.startswith("shared/widgets/") or (target_feature and "presentation" in target.split("/")[2:3]):
            return "feature %s shows widgets outside presentation/" % source_feature
    if source_feature and relative.split("/")[2] == "domain" and target.startswith("core/persistence/"):
        return "a domain type of feature %s depends on the database layer" % source_feature
    if source_feature and target_feature and source_feature != target_feature:
        if not feature_entry_allowed(target):
            return "feature %s reaches into %s beyond its providers and domain" % (
                source_feature,
                target_feature,
            )
    return None


def check(src_root, tests_root=None):
    """Returns the offending includes as (file, line, text, reason), sorted by file and line."""
    found = []
    for directory, _, files in os.walk(src_root):
        for name in files:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, src_root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, start=1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    reason = problem_of(relative, match.group(1), src_root, tests_root)
                    if reason:
                        found.append((relative, number, line.strip(), reason))
    return sorted(found)


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    src_root = os.path.join(root, "src")
    tests_root = os.path.join(root, "tests")
    if not os.path.isdir(src_root):
        print("no src/ folder under %s" % root, file=sys.stderr)
        return 2
    problems = check(src_root, tests_root)
    for relative, number, text, reason in problems:
        print("src/%s:%d: %s  (%s)" % (relative, number, text, reason))
    if problems:
        print("%d include(s) point the wrong way" % len(problems))
        return 1
    print("include directions: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
