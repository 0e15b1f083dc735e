#!/usr/bin/env python3
"""Checks that the folders of the application library stand in one order: no circle of folders.

A folder is one place of a layer: `features/<feature>`, `core/<area>` and `shared/<area>`; the app
layer (with `main.cpp` and `bootstrap.*`), which puts everything together, and `platform`, which
holds only interfaces, count as one folder each. A
folder A depends on a folder B when a file of A includes a file of B. Within the layers no folder
may depend, directly or through others, on a folder that depends on it.

The includes are read as the compiler reads them: each `#include` is looked up along the include
path of the app library in the build's compile_commands.json (the including file's folder first for
a quoted name, then `-iquote`, then `-I`), so a header reached by a relative path or through another
include folder counts for the folder it lives in, whatever its spelling.

Usage: check_folder_order.py BUILD_DIR [SOURCE_ROOT]  (default root: the repository this script sits in)
       check_folder_order.py --order BUILD_DIR [SOURCE_ROOT]   prints the folders floor by floor
Prints each circle with the two folders that close it and an include of each side, and exits with 1
when there is any.
"""

import json
import os
import re
import shlex
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.S)
APP_FILES = {"main.cpp", "bootstrap.cpp", "bootstrap.h"}
LAYERS_WITH_AREAS = ("features", "core", "shared")


def folder_of(relative):
    """The folder of a path relative to src/, or None for a file outside the layers."""
    parts = relative.split("/")
    if len(parts) == 1:
        return "app" if parts[0] in APP_FILES else None
    if parts[0] in ("app", "platform"):
        return parts[0]
    if parts[0] in LAYERS_WITH_AREAS:
        return parts[0] if len(parts) == 2 else "/".join(parts[:2])
    return None


def include_path(build_dir):
    """The quote and bracket search folders of the app library, from the build's compile commands."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as source:
        commands = json.load(source)
    for entry in commands:
        arguments = entry.get("arguments") or shlex.split(entry.get("command", ""))
        if "-DKESTRINE_APP_LIBRARY" not in arguments:
            continue
        quoted, bracketed = [], []
        index = 0
        while index < len(arguments):
            argument = arguments[index]
            for flag, into in (("-iquote", quoted), ("-I", bracketed)):
                if argument == flag and index + 1 < len(arguments):
                    into.append(os.path.join(entry["directory"], arguments[index + 1]))
                    index += 1
                    break
                if argument.startswith(flag) and len(argument) > len(flag):
                    into.append(os.path.join(entry["directory"], argument[len(flag):]))
                    break
            index += 1
        return [os.path.normpath(p) for p in quoted], [os.path.normpath(p) for p in bracketed]
    raise SystemExit("no source of the app library in %s/compile_commands.json" % build_dir)


def includes_of(path):
    """The include directives of a file as (line, kind, name), comments left out."""
    with open(path, encoding="utf-8", errors="replace") as source:
        text = source.read()
    # Keep the line numbers: a block comment becomes as many empty lines as it spanned.
    text = BLOCK_COMMENT.sub(lambda match: "\n" * match.group(0).count("\n"), text)
    found = []
    for number, line in enumerate(text.split("\n"), start=1):
        match = INCLUDE.match(line)
        if match:
            found.append((number, match.group(1), match.group(2)))
    return found


def resolve(including, kind, name, quoted, bracketed):
    """The file an include names, found along the search path as the compiler looks, or None."""
    folders = ([os.path.dirname(including)] + quoted if kind == '"' else []) + bracketed
    for folder in folders:
        candidate = os.path.normpath(os.path.join(folder, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def dependencies(src_root, quoted, bracketed):
    """For each pair of folders (A, B) with A depending on B: the includes that make it so."""
    src_root = os.path.normpath(src_root)
    edges = {}
    for directory, _, files in os.walk(src_root):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, src_root).replace(os.sep, "/")
            source_folder = folder_of(relative)
            if source_folder is None:
                continue
            for number, kind, target in includes_of(path):
                found = resolve(path, kind, target, quoted, bracketed)
                if found is None or os.path.commonpath([found, src_root]) != src_root:
                    continue
                target_folder = folder_of(os.path.relpath(found, src_root).replace(os.sep, "/"))
                if target_folder is None or target_folder == source_folder:
                    continue
                edges.setdefault((source_folder, target_folder), []).append(("src/%s" % relative, number, target))
    return edges


def circles(edges):
    """The strongly connected groups of more than one folder (Tarjan), each sorted."""
    graph = {}
    for source, target in edges:
        graph.setdefault(source, set()).add(target)
        graph.setdefault(target, set())
    index_of, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(start):
        # Iterative, so that a long chain of folders cannot reach Python's recursion limit.
        work = [(start, iter(sorted(graph[start])))]
        index_of[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index_of:
                    index_of[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index_of[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index_of[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index_of:
            visit(node)
    return sorted(groups)


def shortest_way_back(edges, source, target, members):
    """The shortest chain of folders from target back to source inside one circle."""
    previous = {target: None}
    queue = [target]
    while queue:
        node = queue.pop(0)
        if node == source:
            break
        for (a, b) in sorted(edges):
            if a == node and b in members and b not in previous:
                previous[b] = node
                queue.append(b)
    chain, node = [], source
    while node is not None:
        chain.append(node)
        node = previous.get(node)
    return list(reversed(chain))


def problems(edges):
    """One message per edge inside a circle: the two folders, an include of each, and the way back."""
    found = []
    for group in circles(edges):
        members = set(group)
        for (source, target), places in sorted(edges.items()):
            if source not in members or target not in members:
                continue
            way_back = shortest_way_back(edges, source, target, members)
            file, line, name = places[0]
            if len(way_back) == 2:
                if target < source:
                    continue  # the pair is told once, from the folder that sorts first
                back_file, back_line, back_name = edges[(target, source)][0]
                found.append(
                    "%s and %s include each other: %s:%d includes %s; %s:%d includes %s"
                    % (source, target, file, line, name, back_file, back_line, back_name)
                )
            else:
                found.append(
                    "%s depends on %s, which depends back on it (%s): %s:%d includes %s"
                    % (source, target, " -> ".join(way_back), file, line, name)
                )
    return found


def floors(edges, folders):
    """The folders floor by floor, the ground first: a folder stands above all it depends on."""
    floor_of = {}

    def floor(folder, seen=()):
        if folder in floor_of:
            return floor_of[folder]
        below = [b for (a, b) in edges if a == folder and b not in seen]
        floor_of[folder] = 1 + max((floor(b, seen + (folder,)) for b in below), default=0)
        return floor_of[folder]

    for folder in folders:
        floor(folder)
    return floor_of


def main(argv):
    arguments = argv[1:]
    show_order = "--order" in arguments
    arguments = [a for a in arguments if a != "--order"]
    if not arguments:
        print(__doc__.strip().split("\n\n")[-2], file=sys.stderr)
        return 2
    build_dir = arguments[0]
    root = os.path.abspath(arguments[1] if len(arguments) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    quoted, bracketed = include_path(build_dir)
    edges = dependencies(os.path.join(root, "src"), quoted, bracketed)
    if not edges:
        # A build of another tree resolves every include outside this one: nothing would be checked.
        print("no include between folders found under %s: was %s built from it?" % (root, build_dir), file=sys.stderr)
        return 2
    found = problems(edges)
    if show_order:
        folders = sorted({f for pair in edges for f in pair})
        floor_of = floors(edges, folders)
        for number in sorted(set(floor_of.values())):
            print("floor %d: %s" % (number, " ".join(f for f in folders if floor_of[f] == number)))
    for message in found:
        print(message)
    if found:
        print("%d include(s) close a circle of folders" % len(found))
        return 1
    print("folder order: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
