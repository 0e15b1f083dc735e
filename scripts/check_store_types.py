#!/usr/bin/env python3
"""Compiles small pieces of code against the store declarations (src/core/storage/stores.h) and
fails unless each way of naming a store other than by its declaration is refused by the compiler.
Each row is a line with a fill that compiles and one that must not, so the refusal is the fill's.

The pieces are compiled as the application's own sources are (the command of the `app` library in
the build's compile_commands.json, its precompiled header left out), checking syntax and types
only, four sources in all: the accepted fills, which must compile, and the refused ones, each of
which must fail on its own line.

Usage: check_store_types.py BUILD_DIR
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

PRELUDE = """#include "core/persistence/app_metadata.h"
#include "core/persistence/executor.h"
#include "core/storage/app_paths.h"
#include "core/storage/preferences.h"
#include "core/storage/secure_keys.h"
#include "core/storage/stores.h"
#include "platform/secure_storage.h"

namespace kestrine {
"""

# Pieces inside a function that has the APIs at hand: (what, the line with "@", the fill that
# compiles, the fill that must not). The two differ in the fill alone, so the refusal is the fill's.
USES = [
    ("a folder of the storage root by a text", "auto made = paths.ensure(@);", "Stores::notes",
     'QStringLiteral("decks")'),
    ("a folder of the storage root by a file's declaration", "auto made = paths.ensure(@);",
     "Stores::accountAssets, qint64(7)", "Stores::database"),
    ("a metadata key built from parts", "auto value = appmetadata::read(db, @);", "Stores::readerRatio.of(7)",
     'QStringLiteral("search.history.%1").arg(7)'),
    ("a metadata value written under a text", "auto done = appmetadata::write(db, @, QString());",
     "Stores::syncLastCompleted.of(7)", 'QStringLiteral("sync.lastCompletedAt.7")'),
    ("a metadata key made from a text", "MetadataKey key = @;", "Stores::anonymousId",
     'MetadataKey(QStringLiteral("capture.7"))'),
    ("an account's key without its owner", "auto value = appmetadata::read(db, @);", "Stores::readerRatio.of(7)",
     "Stores::readerRatio"),
    ("an account's key formed without its owner", "auto key = @;", 'Stores::captureDraft.of(7, QStringLiteral("nb"))',
     'Stores::captureDraft.of(QStringLiteral("nb"))'),
    ("a key of another kind", "auto value = keys.read(@);", "Stores::sessionToken", "Stores::legacySessionToken"),
    ("a secure-store entry by a text", "auto value = keys.read(@);", "Stores::llmApiKey.of(7)",
     'QStringLiteral("llm.apiKey.7")'),
    ("the platform's secure store directly", "auto value = @;", "keys.read(Stores::llmApiKey.of(7))",
     'storage.read(QStringLiteral("llm.apiKey.7"))'),
    ("a path of an account's store without its owner", "QString path = @;",
     "Stores::accountShootIndex.in(folder, 7)", "Stores::accountShootIndex.in(folder)"),
    ("a path in a folder named by parts without them", "QString path = @;",
     "Stores::epubImportRecord.in(Stores::epubBook.in(folder, 3))", "Stores::epubBook.in(folder)"),
    ("a declaration outside Stores", "@", "const auto& decks = Stores::anonymousId;",
     'static constexpr MetadataStore<StoreScope::device> decks { "decks" };'),
]

# Declarations in a `Stores` of the piece's own (stores.h left out), after `decks` and `deck`.
DECLARATIONS = [
    ("a key of one account missing its owner part", "static constexpr MetadataStore<StoreScope::account> @;",
     'ownerMissing { "capture.<owner>" }', 'ownerMissing { "capture.<notebook>" }'),
    ("a key whose owner part is not its first", "static constexpr MetadataStore<StoreScope::account, QString> @;",
     'ownerLater { "capture.<owner>.<notebook>" }', 'ownerLater { "capture.<notebook>.<owner>" }'),
    ("a device's key naming an owner", "static constexpr MetadataStore<StoreScope::device, qint64> @;",
     'deviceOwner { "capture.<n>" }', 'deviceOwner { "capture.<owner>" }'),
    ("a key with a part but no argument for it", "static constexpr MetadataStore<StoreScope::device> @;",
     'history { "search.history" }', 'history { "search.history.<n>" }'),
    ("a placeholder left open", "static constexpr MetadataStore<StoreScope::device, qint64> @;",
     'openPart { "search.<n>" }', 'openPart { "search.<n" }'),
    ("a path stepping out of its folder", "static constexpr FileStore<StoreScope::device> @;",
     'inside { decks, "inside.json" }', 'inside { decks, "../escape.json" }'),
    ("an account's store in a folder named by parts", "static constexpr FileStore<@};",
     'StoreScope::device> one { deck, "one.json" ', 'StoreScope::account> mine { deck, "<owner>.json" '),
    ("a key in a folder", "static constexpr MetadataStore<StoreScope::device> @;", 'key { "decks.key" }',
     'key { decks, "key" }'),
]
# What each piece of DECLARATIONS lies after.
DECLARED_BEFORE = (
    'static constexpr FolderStore<StoreScope::device> decks { "decks" };\n'
    'static constexpr FolderStore<StoreScope::device, qint64> deck { "decks/<deck>" };\n'
)


def compile_command(build):
    """The compiler and its arguments for the app library's sources, without output, input and
    precompiled header."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as source:
        entries = json.load(source)
    for entry in entries:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        if "-DKESTRINE_APP_LIBRARY" not in arguments:
            continue
        kept = []
        skip = 0
        for index, argument in enumerate(arguments):
            if skip:
                skip -= 1
                continue
            if argument in ("-o", "-c"):
                skip = 1
                continue
            if argument == "-Xclang" and index + 1 < len(arguments) and arguments[index + 1] in (
                    "-include-pch", "-include"):
                skip = 3
                continue
            if argument == "-include":
                skip = 1
                continue
            # The probes are held to their types, not to warnings (an unused parameter of the
            # probe, say), which the build turns into errors.
            if argument in ("-Winvalid-pch", "-Werror") or argument == entry["file"]:
                continue
            kept.append(argument)
        return entry["directory"], kept
    raise SystemExit("no source of the app library in %s/compile_commands.json" % build)


def sources():
    """Four sources (the uses accepted and refused, the declarations accepted and refused), each a
    (text, {line: what}) with one row a line."""
    made = []
    head = PRELUDE + ("void probe(AppPaths& paths, Executor& db, platform::SecureStorage& storage, "
                      "const SecureKeys& keys, const QString& folder)\n{\n")
    own = PRELUDE.replace('#include "core/storage/stores.h"\n', "").replace(
        '#include "core/storage/app_paths.h"\n', "") + "struct Stores {\n" + DECLARED_BEFORE
    for start, rows, scoped in ((head, USES, True), (own, DECLARATIONS, False)):
        for pick in (2, 3):
            text = start
            lines = {}
            for row in rows:
                # Each use in a block of its own, so that the names of one do not meet another's.
                line = row[1].replace("@", row[pick], 1)
                lines[text.count("\n") + 1] = row[0]
                text += ("{ " + line + " }\n") if scoped else (line + "\n")
            text += ("}\n" if scoped else "};\n") + "} // namespace kestrine\n"
            made.append((text, lines, pick == 2))
    return made


def run(directory, command, text, lines, compiles):
    """What went wrong with one source: every line's error when it must not compile, none else."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "probe.cpp")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        done = subprocess.run(command + ["-fsyntax-only", "-ferror-limit=0", path], cwd=directory,
                              capture_output=True, text=True)
    errors = {int(line) for line in re.findall(r"probe\.cpp:(\d+):\d+: error", done.stderr)}
    if compiles:
        return ["%s: the accepted form does not compile:\n%s" % (what, done.stderr[:3000])
                for line, what in lines.items() if line in errors or done.returncode != 0 and not errors]
    problems = ["%s: compiles, and should not" % what for line, what in lines.items() if line not in errors]
    stray = sorted(errors - set(lines))
    if stray:
        problems.append("errors on lines %s, which are no row's:\n%s" % (stray, done.stderr[:3000]))
    return problems


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    directory, command = compile_command(argv[1])
    made = sources()
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(made)) as pool:
        results = list(pool.map(lambda source: run(directory, command, *source), made))
    problems = [problem for result in results for problem in result]
    for problem in problems:
        print(problem)
    if problems:
        print("%d way(s) of naming a store other than as declared" % len(problems))
        return 1
    print("stores are named by their declarations only: ok (%d ways refused)" % (len(USES) + len(DECLARATIONS)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
