#!/usr/bin/env python3
"""Checks that account work asks the account guard, not the session, who it is for.

Work of one account (its requests, and the rows and files it writes) takes its account once, from
the guard (src/core/session/account_guard.h), and keeps it to its end. Code that takes an owner id
or a token from the session itself reads whoever holds the session at that moment, which after a
switch is another account. Outside the places that make the session and the token (core/network,
core/session, features/auth), this check fails on:

- a user id taken from a session snapshot (`session->user->id`, `snapshot->ownerId()`, ...);
- the session store and its token and user id (`sessionStoreProvider`, `readToken`, ...);
- the session's account read past the guard (`sessionAccountProvider`, `signedInAccount`).

Screens may still read the session to show who is signed in (a nickname, whether anyone is).
A line that must read the session for another reason is listed in ALLOWED with the reason.

Usage: check_session_reads.py [REPOSITORY_ROOT]   (default: the repository this script sits in)
Prints one line per offending read, "file:line: text  (what it reads)", and exits with 1 when there
is any.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

# Folders (relative to src/) that make the session and the token: they read it by right.
OWNERS = ("core/network/", "core/session/", "features/auth/")

# file (relative to src/) -> why it reads the session past the guard.
ALLOWED = {
    "core/persistence/persistence_providers.cpp": (
        "an upgrade of an older database file gives queued changes that name no account to the "
        "account whose session the store keeps, once, before anything runs"
    ),
}

READS = [
    (re.compile(r"\buser\s*(->|\.)\s*id\b"), "a user id of the session"),
    (
        re.compile(r"\b\w*(session|snapshot|Session|Snapshot)\w*(\(\))?\s*(->|\.)\s*ownerId\s*\("),
        "the session's owner id",
    ),
    (re.compile(r"\b(valueOrNull\(\)\s*->|value\(\)\s*\.)\s*ownerId\s*\("), "the session's owner id"),
    (re.compile(r"\bsessionStoreProvider\b"), "the session store"),
    (re.compile(r"\b(readToken|readTokenOf|readDeviceToken|readUserId)\s*\("), "the stored token or user id"),
    (re.compile(r"\bsessionAccountProvider\b"), "the session's account past the guard"),
    (re.compile(r"\bsignedInAccount\s*\("), "the session's account past the guard"),
]

COMMENT = re.compile(r"^\s*//")


def reads_in(text):
    """The session reads of a source text as (line, text, what), comments left out."""
    found = []
    for number, line in enumerate(text.splitlines(), start=1):
        if COMMENT.match(line):
            continue
        code = line.split("//", 1)[0]
        for pattern, what in READS:
            if pattern.search(code):
                found.append((number, line.strip(), what))
                break
    return found


def check(src_root):
    """Returns the offending reads as (file, line, text, what), sorted by file and line."""
    found = []
    for directory, _, files in os.walk(src_root):
        for name in files:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, src_root).replace(os.sep, "/")
            if relative.startswith(OWNERS) or relative in ALLOWED:
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, text, what in reads_in(source.read()):
                    found.append((relative, number, text, what))
    return sorted(found)


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    src_root = os.path.join(root, "src")
    if not os.path.isdir(src_root):
        print("no src/ folder under %s" % root, file=sys.stderr)
        return 2
    problems = check(src_root)
    for relative, number, text, what in problems:
        print("src/%s:%d: %s  (%s: ask the account guard)" % (relative, number, text, what))
    if problems:
        print("%d read(s) of the session past the account guard" % len(problems))
        return 1
    print("session reads: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
