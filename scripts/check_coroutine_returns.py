#!/usr/bin/env python3
"""Fails when a coroutine's `co_return` names a member of its object.

QCoro's promise moves what `co_return` names whenever it is not const, a member as well as a local:
`co_return _text;` empties `_text` for every later reader. A member goes back as a copy
(`co_return QString(_text);`). Members are the names with a leading underscore (the project's
naming), so the check is exact for the forms it looks at: the member itself, through `this->` or `*`,
or one field of it. It does not see a reference, a shared object or a ternary of members; those are
for review.

Usage: check_coroutine_returns.py [PROJECT_ROOT]   (default: the repository this script sits in)
Prints "file:line: co_return ..." for each and exits with 1 when there is any.
"""

import os
import re
import sys

FOLDERS = ("src", "runner", "webview", "tools", "bench", "tests", "fuzz")
SUFFIXES = (".cpp", ".h")
STATEMENT = re.compile(r"\bco_return\s+([^;]*);")
MEMBER = re.compile(r"^\*?\s*(this->)?_\w+((\.|->)\w+)?$|^\*\s*this$")


def moved_members(text):
    """The (line, expression) of each `co_return` in `text` that names a member."""
    found = []
    for match in STATEMENT.finditer(text):
        expression = " ".join(match.group(1).split())
        if MEMBER.match(expression):
            found.append((text.count("\n", 0, match.start()) + 1, expression))
    return found


def check(root):
    problems = []
    for folder in FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for line, expression in moved_members(text):
                    problems.append((os.path.relpath(path, root).replace(os.sep, "/"), line, expression))
    return sorted(problems)


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(root)
    for relative, line, expression in problems:
        print("%s:%d: co_return %s;  (moves the member; return a copy)" % (relative, line, expression))
    if problems:
        print("%d co_return(s) empty a member" % len(problems))
        return 1
    print("coroutine returns: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
