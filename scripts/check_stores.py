#!/usr/bin/env python3
"""Fails when the code names a place that keeps learner data which the stores table does not list.

docs/design.md keeps, under "## Stores of learner data", one table row per place that keeps a
learner's data across runs: each database table, each folder of the storage root, each
`app_metadata`, preferences and secure-store key, each index file. The third column holds its names
in backticks (`<...>` stands for a part that varies, such as `reader.ratio.<owner>`), the fourth its
scope, the fifth the owner column or key part that says whose it is.

What the check reads in src/ (comments, includes and logging categories left out):
- tables: the names given to KESTRINE_DEFINE_TABLE, KESTRINE_DECLARE_TABLE and
  KESTRINE_DEFINE_READ_ONLY_TABLE;
- folders and files: the names given to `ensure(...)` (the storage root's folders), and constants
  named `k...Folder`, `k...FolderName`, `k...Dir`, `k...DirName`, `k...File`, `k...FileName` or
  `k...IndexName` that hold a plain file name (`kFolder` alone names a kind of row, not a place);
- keys: in every file that works on `app_metadata`, the secure store or QSettings (with the header
  or source beside it), each text shaped like a key (`sync.queue.`, `llm.apiKey.%1`,
  `local_anonymous_id`), and in the settings files and the file-dialog purposes each plain name.

A name in the code is listed when it equals a listed name, when it is the fixed start of one (a
prefix such as "capture." for `capture.<owner>.<notebook>`, or "llm.apiKey.%1" for
`llm.apiKey.<user id>`), or when it is one segment of a listed path (`fileDialogFolders/avatar`).
Each listed table must still exist, each row must give a scope, and a row of one account must name
its owner column or key part.

Usage: check_stores.py [PROJECT_ROOT]   (default: the repository this script sits in)
Prints "file:line: kind "name" ..." for each and exits with 1 when there is any.
"""

import os
import re
import sys

SECTION = "## Stores of learner data"
SCOPES = ("device", "one account", "shared on this device")
KINDS = ("table", "folder", "file", "metadata", "setting", "secure")

TABLE = re.compile(r"KESTRINE_(?:DEFINE|DECLARE|DEFINE_READ_ONLY)_TABLE\(\s*\w+,\s*(?:\w+,\s*){1,2}\"([a-z_]+)\"")
ENSURE = re.compile(r"\bensure\(\s*(?:QStringLiteral\(|QLatin1String\()?\"([^\"]*)\"")
NAMED = re.compile(
    r"\b(k\w*(?:Folder|FolderName|Dir|DirName|File|FileName|IndexName))\b\s*(?:=|\{|\()\s*"
    r"(?:QStringLiteral\(|QLatin1String\()?\"([^\"]*)\""
)
PLAIN_FILE_NAME = re.compile(r"^[A-Za-z0-9%][A-Za-z0-9._%-]*$")
LITERAL = re.compile(r"\"((?:[^\"\\\n]|\\.)*)\"")
KEY_SHAPED = re.compile(r"^[a-z][A-Za-z0-9]*(?:[._][A-Za-z0-9_%]*)+$")
NAME_SHAPED = re.compile(r"^[A-Za-z][A-Za-z0-9_.%]*$")
# Files whose texts are keys of a store: what marks them, and which texts count.
KEY_MARKS = (
    (re.compile(r"\bAppMetadata(?:Table|Companion)\b|\bapp_metadata\b"), KEY_SHAPED),
    (re.compile(r"\bSecureStorage\b|\bsecureStorage\b|\b_secureStorage\b"), KEY_SHAPED),
    (re.compile(r"\bQSettings\b|\bstruct FileDialogPurpose\b"), NAME_SHAPED),
)
# Schema and migrations name columns and tables, which the table rule covers; the platform
# interfaces name no key of their own.
KEY_SCAN_SKIPS = ("src/core/persistence/", "src/platform/")


def strip_comments(text):
    """The text with comments blanked out (line numbers kept) and literals untouched."""
    out = []
    i = 0
    while i < len(text):
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            out.append("".join("\n" if c == "\n" else " " for c in text[i:end]))
            i = end
        elif text[i] == '"':
            match = LITERAL.match(text, i)
            end = match.end() if match else i + 1
            out.append(text[i:end])
            i = end
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def scanned_lines(text):
    """The text with include lines and logging categories blanked, so their texts are no keys."""
    lines = text.split("\n")
    return "\n".join(
        "" if line.lstrip().startswith("#include") or "Q_LOGGING_CATEGORY" in line else line for line in lines
    )


def named_in(relative, text, twin_text=""):
    """The (line, kind, name) of each store name that the source `text` gives."""
    text = strip_comments(text)
    found = []
    for match in TABLE.finditer(text):
        found.append((line_of(text, match.start()), "table", match.group(1)))
    for match in ENSURE.finditer(text):
        found.append((line_of(text, match.start()), "folder", match.group(1)))
    for match in NAMED.finditer(text):
        # `kFolder` alone names a kind of thing (a folder row), not a place.
        if match.group(1) not in ("kFolder", "kFile", "kDir") and PLAIN_FILE_NAME.match(match.group(2)):
            found.append((line_of(text, match.start()), "folder or file", match.group(2)))
    if not relative.startswith(KEY_SCAN_SKIPS):
        marks = strip_comments(twin_text) + "\n" + text
        for mark, shape in KEY_MARKS:
            if not mark.search(marks):
                continue
            body = scanned_lines(text)
            for match in LITERAL.finditer(body):
                value = match.group(1)
                if shape.match(value):
                    found.append((line_of(body, match.start()), "key", value))
    return sorted(set(found))


def head(name, placeholder):
    at = name.find(placeholder)
    return name if at < 0 else name[:at]


def is_listed(value, names):
    for listed in names:
        # A path matches whole, or by one of its segments.
        for name in [listed] + (listed.split("/") if "/" in listed else []):
            if value == name:
                return True
            varies = "<" in name or "%" in value
            if varies and head(value, "%") == head(name, "<") and head(name, "<"):
                return True
    return False


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def listed_stores(design):
    """The rows of the stores table: (line, cells)."""
    rows = []
    inside = False
    for number, line in enumerate(design.split("\n"), 1):
        if line.startswith("## "):
            inside = line.strip() == SECTION
            continue
        if inside and line.startswith("|") and not re.match(r"^\|\s*-", line):
            rows.append((number, cells(line)))
    return rows[1:] if rows else rows


def table_problems(rows):
    """Rows that give no kind, no name, no scope, or no owner for a store of one account."""
    problems = []
    for number, row in rows:
        if len(row) < 5:
            problems.append((number, "a row of the stores table needs five columns"))
            continue
        _, kind, names, scope, owner = row[:5]
        if kind not in KINDS:
            problems.append((number, "kind %r is none of %s" % (kind, ", ".join(KINDS))))
        if not re.findall(r"`([^`]+)`", names):
            problems.append((number, "no name in backticks"))
        if not scope.startswith(SCOPES):
            problems.append((number, "scope %r is none of %s" % (scope, ", ".join(SCOPES))))
        if scope.startswith("one account") and not re.findall(r"`([^`]+)`", owner):
            problems.append((number, "a store of one account names its owner column or key part"))
    return problems


def listed_names(rows):
    names = []
    for _, row in rows:
        if len(row) >= 3:
            names.extend(re.findall(r"`([^`]+)`", row[2]))
    return names


def sources(root):
    for directory, _, files in os.walk(os.path.join(root, "src")):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                yield os.path.join(directory, name)


def twin_of(path):
    stem, suffix = os.path.splitext(path)
    twin = stem + (".cpp" if suffix == ".h" else ".h")
    return twin if os.path.exists(twin) else None


def read(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        return source.read()


def check(root):
    design_path = os.path.join(root, "docs", "design.md")
    rows = listed_stores(read(design_path))
    problems = [("docs/design.md", number, message) for number, message in table_problems(rows)]
    if not rows:
        problems.append(("docs/design.md", 1, "no stores table under %r" % SECTION))
    names = listed_names(rows)
    tables_in_code = set()
    for path in sources(root):
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        twin = twin_of(path)
        for line, kind, value in named_in(relative, read(path), read(twin) if twin else ""):
            if kind == "table":
                tables_in_code.add(value)
            if not is_listed(value, names):
                problems.append((relative, line, '%s "%s" is not in the stores table of docs/design.md' % (kind, value)))
    for number, row in rows:
        if len(row) >= 3 and row[1] == "table":
            for name in re.findall(r"`([^`]+)`", row[2]):
                if name not in tables_in_code:
                    problems.append(("docs/design.md", number, 'table "%s" is listed but not declared' % name))
    return sorted(set(problems))


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(root)
    for relative, line, message in problems:
        print("%s:%d: %s" % (relative, line, message))
    if problems:
        print("%d place(s) of learner data not listed as they should be" % len(problems))
        return 1
    print("stores of learner data: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
