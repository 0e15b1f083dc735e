#!/usr/bin/env python3
"""Checks what the types cannot: that only the session's own code reaches the stored session.

Who holds the session, and for which account a piece of work goes, is the account guard's answer
(src/core/session/account_guard.h). The types keep the rest out: a session user's id opens only to
a key of the account repository and the session controller, the session's learner only to the guard
and the token interceptor, a client's view for an account only to the guard, and a request's
account is read-only. Every way past them by spelling (an alias, a dereference, `value()`, a line
break) fails to compile (tests/session/session_reads_test.cpp).

What types cannot stop is code that makes its own way to the stored session: the session store
(`sessionStoreProvider`, or a `PrefsSessionStore` made over the secure store and the preferences),
or the stored entries themselves, by their names ("session.token", "session.userId") in the secure
store or the preferences file, or by their declarations (`Stores::sessionToken`, ...). Outside the places that make the session and the token
(core/identity, core/network, core/session, features/auth) this check fails on any of those names, wherever they
stand in the code: across line breaks, behind an alias or a `using`, in any expression. Comments
and the text of other strings do not count. A file that must reach the stored session for another
reason is listed in ALLOWED with the reason.

Anywhere under src/ it also fails on the names of the tests' keys (SessionKeyInTests, ...): the
types open to them so that tests can make and read their own sessions, and nothing in the product
may take that way.

Which learner's data a screen shows is the types' business too: the providers of one learner's
data are families keyed by the key a screen's watcher hands it (`LearnerKey`), which nothing else
makes, and only background work binds a guard to the learner of the moment
(tests/session/learner_keys_test.cpp, scripts/check_learner_keys.py). What types cannot stop is a
screen reading the providers that the guard and the client of the learner of the moment are
(`learnerGuardProvider`, `learnerDioProvider`, and the builder `AccountGuard::watchLearner`): in
presentation code (features/*/presentation, shared, app) this check fails on those names.

Usage: check_session_reads.py [REPOSITORY_ROOT]   (default: the repository this script sits in)
Prints one line per offending name, "file:line: name  (what it reaches)", and exits with 1 when
there is any.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

# Folders (relative to src/) that make the session and the token: they reach the store by right.
OWNERS = ("core/identity/", "core/network/", "core/session/", "features/auth/")

# file (relative to src/) -> why it reaches the stored session.
ALLOWED = {
    "core/persistence/persistence_providers.cpp": (
        "an upgrade of an older database file gives queued changes that name no account to the "
        "account whose session the store keeps, once, before anything runs"
    ),
    "core/storage/preferences.h": (
        "the preferences file names its keys; its readers of the session's entries open only to the "
        "session store"
    ),
    "core/storage/preferences.cpp": "as preferences.h",
    "core/storage/stores.h": (
        "the declaration of every store names the session's entries; only the session store and the "
        "preferences take them"
    ),
}

# Names of code that reach the stored session, outside its owners.
STORE_NAMES = {
    "sessionStoreProvider": "the session store",
    "SessionStore": "the session store",
    "PrefsSessionStore": "the session store",
}
# The declarations of the stored session's entries (core/storage/stores.h), after `Stores::`.
STORE_DECLARATIONS = {
    "sessionToken": "the stored session token",
    "sessionUserId": "the stored session's user id",
    "legacySessionToken": "the stored session token",
}
# String literals that name the stored session's entries, outside its owners.
STORE_TEXTS = {
    "session.token": "the stored session token",
    "session.userId": "the stored session's user id",
}
# Names that only tests may use, anywhere under src/.
TEST_KEYS = {
    "SessionKeyInTests": "a test's key to the session's user",
    "SessionLearnerInTests": "a test's key to the session's learner",
    "HttpClientInTests": "a test's key to a client's view for an account",
    "LearnerKeyInTests": "a test's key to the data of the learner of the moment",
    "BackgroundWorkInTests": "a test's key to the guard of the learner of the moment",
}
# Names of the learner of the moment, outside presentation code only: a screen takes its learner
# from its watcher's key.
MOMENT_NAMES = {
    "learnerGuardProvider": "the guard of the learner of the moment",
    "learnerDioProvider": "the client of the learner of the moment",
    "watchLearner": "the guard of the learner of the moment",
}


def is_presentation(relative):
    """Whether a file (relative to src/) is presentation code: a screen's or a widget's."""
    parts = relative.split("/")
    if parts[0] in ("shared", "app") or len(parts) == 1:
        return True
    return len(parts) >= 3 and parts[0] == "features" and parts[2] == "presentation"

TOKEN = re.compile(
    r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>R"(?P<delim>[^(\s]{0,16})\((?P<raw>.*?)\)(?P=delim)"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
  | (?P<name>[A-Za-z_]\w*)
  | (?P<newline>\n)
    """,
    re.VERBOSE | re.DOTALL,
)


def tokens_of(text):
    """The names and string literals of a source text as (kind, value, line), comments left out."""
    line = 1
    for match in TOKEN.finditer(text):
        value = match.group(0)
        if match.group("name"):
            yield ("name", value, line)
        elif match.group("string"):
            raw = match.group("raw")
            yield ("string", raw if raw is not None else value[1:-1], line)
        line += value.count("\n")


def reads_in(text, owner=False, presentation=False):
    """The reaches of the stored session in a source text as (line, name, what); in presentation
    code, the reaches of the learner of the moment too."""
    found = []
    before = ("", "")
    for kind, value, line in tokens_of(text):
        # A type opens itself to a test's key by naming it a friend; only using the key counts.
        befriended = before[0] == "friend" and before[1] in ("struct", "class")
        declared = before[1] == "Stores"
        before = (before[1], value if kind == "name" else "")
        if kind == "name" and value in TEST_KEYS:
            if not befriended:
                found.append((line, value, TEST_KEYS[value]))
        elif presentation and kind == "name" and value in MOMENT_NAMES:
            found.append((line, value, MOMENT_NAMES[value] + ": take the watcher's key"))
        elif owner:
            continue
        elif kind == "name" and value in STORE_NAMES:
            found.append((line, value, STORE_NAMES[value]))
        elif kind == "name" and declared and value in STORE_DECLARATIONS:
            found.append((line, "Stores::" + value, STORE_DECLARATIONS[value]))
        elif kind == "string" and value in STORE_TEXTS:
            found.append((line, '"%s"' % value, STORE_TEXTS[value]))
    return found


def read(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        return source.read()


def check(src_root):
    """Returns the offending names as (file, line, name, what), sorted by file and line."""
    found = []
    for directory, _, files in os.walk(src_root):
        for name in files:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, src_root).replace(os.sep, "/")
            owner = relative.startswith(OWNERS) or relative in ALLOWED
            text = read(path)
            for line, name_found, what in reads_in(text, owner, is_presentation(relative)):
                found.append((relative, line, name_found, what + ": ask the account guard"))
    return sorted(found)


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    src_root = os.path.join(root, "src")
    if not os.path.isdir(src_root):
        print("no src/ folder under %s" % root, file=sys.stderr)
        return 2
    problems = check(src_root)
    for relative, line, text, what in problems:
        print("src/%s:%d: %s  (%s)" % (relative, line, text, what))
    if problems:
        print("%d reach(es) of the session past the account guard" % len(problems))
        return 1
    print("session reads: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
