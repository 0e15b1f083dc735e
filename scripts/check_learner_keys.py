#!/usr/bin/env python3
"""Compiles small pieces of code as a screen writes them and fails unless each way of reaching the
learner of the moment is refused by the compiler: a screen takes its learner from the key its
learner watcher handed it (`LearnerKey`), and only background work (the session controller, the
runs of the sync queue) binds work to whoever holds the session (`AccountGuard::ofLearner`,
`ofSession`, which ask for a `BackgroundWork` that nothing else can make). Each row is a line with a
fill that compiles and one that must not, so the refusal is the fill's.

The pieces are compiled as the application's own sources are (the command of the `app` library in
the build's compile_commands.json, as scripts/check_store_types.py takes it), checking syntax and
types only: one source of the accepted fills, which must compile, and one of the refused ones, each
of which must fail on its own line.

Usage: check_learner_keys.py BUILD_DIR
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_store_types  # noqa: E402  (the compile command and the run of one source)

PRELUDE = """#include "core/session/account_guard.h"
#include "core/session/learner_key.h"
#include "features/books/books_providers.h"
#include "features/community/community_providers.h"
#include "features/notes/notes_providers.h"
#include "features/study/study_providers.h"

namespace kestrine {

void probe(ProviderContainer& container, const LearnerKey& key)
{
"""

REFUSED_GUARD = "AccountGuard::ofLearner(container, {})"

# (what, the line with "@", the fill that compiles, the fill that must not).
USES = [
    ("the guard of the learner of the moment", "const AccountGuard guard = @;", "key.guard()", REFUSED_GUARD),
    ("the same, with the background work's key made here", "const AccountGuard guard = @;", "key.guard()",
     "AccountGuard::ofLearner(container, BackgroundWork())"),
    ("the same, by its former spelling", "const AccountGuard guard = @;", "key.guard()",
     "AccountGuard::ofLearner(container)"),
    ("the guard of the session", "const std::optional<AccountGuard> guard = @;", "key.guard().forService()",
     "AccountGuard::ofSession(container, {})"),
    ("the local material store of the learner of the moment",
     "const auto service = materialLocalServiceFor(container, @);", "key.guard()", REFUSED_GUARD),
    ("the book client of the learner of the moment", "const auto service = bookServiceFor(@);", "key.guard()",
     REFUSED_GUARD),
    ("the discussion client of the learner of the moment", "const auto service = discussServiceFor(@);",
     "key.guard()", REFUSED_GUARD),
    ("the library client of the session", "const auto service = libraryServiceFor(@);",
     "key.guard()", "*AccountGuard::ofSession(container, {})"),
    ("the study client made for a guard (its family is the one way to it)",
     "const std::shared_ptr<StudyRemote> remote = @;", "container.read(studyRemoteProvider(key))",
     "studyRemoteFor(container, key.guard())"),
    ("a notes list named without a key", "const ProviderKey folders = @.key();", "foldersProvider(key)",
     "foldersProvider"),
    ("a note's side list read without a key", "const auto sentences = container.read(@);",
     "articleSentencesProvider({ key, qint64(1) })", "articleSentencesProvider(qint64(1))"),
]


def sources():
    """The accepted and the refused source, each a (text, {line: what}, compiles)."""
    made = []
    for pick in (2, 3):
        text = PRELUDE
        lines = {}
        for row in USES:
            lines[text.count("\n") + 1] = row[0]
            # Each use in a block of its own, so that the names of one do not meet another's.
            text += "{ " + row[1].replace("@", row[pick], 1) + " }\n"
        text += "}\n} // namespace kestrine\n"
        made.append((text, lines, pick == 2))
    return made


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    directory, command = check_store_types.compile_command(argv[1])
    problems = []
    for text, lines, compiles in sources():
        problems += check_store_types.run(directory, command, text, lines, compiles)
    for problem in problems:
        print(problem)
    if problems:
        print("%d way(s) of reaching the learner of the moment from a screen" % len(problems))
        return 1
    print("screens reach their learner by their key only: ok (%d ways refused)" % len(USES))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
