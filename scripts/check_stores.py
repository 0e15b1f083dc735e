#!/usr/bin/env python3
"""Fails when the stores of learner data declared in code and the stores table disagree, or when
src/ keeps learner data other than through a declaration.

The declaration is src/core/storage/stores.h: in `struct Stores`, one line a store,

    static constexpr FileStore<StoreScope::account, qint64> accountShootIndexDamaged { shoot, "index.<account>-damaged-<time>.json" };

its kind (Folder, File, Metadata, Setting or Secure), its scope, the folder it lies in (another
declaration, `StoreRoot::support`, or the storage root when none is given) and its name, each `<...>`
a part given when it is named, a store of one account's owner first. The compiler holds the rest:
only `Stores` may make a declaration, the storage root's folders, the metadata, the preferences and
the secure store take only what one forms, and an account's declaration without its owner part
does not build. Database tables are declared by KESTRINE_DEFINE_TABLE, KESTRINE_DECLARE_TABLE and
KESTRINE_DEFINE_READ_ONLY_TABLE.

docs/design/stores.md keeps, under "## The stores", a table of five columns: what the store is,
its kind (table, folder, file, metadata, setting, secure), its names in backticks (a declared
store's whole name, the folders it lies in first), its scope, and its owner column or key part.

What the check compares:
- each declaration is named in one row of its kind, whose scope starts with the words of its scope
  (SCOPE_WORDS); a store of one account names its owner part (the first part of its name) in the
  last column, one of a row's owner names that column;
- each name of a row of a kind other than "table" is declared, with that kind; each table declared
  in code is listed and each listed table is declared; every row gives a kind, a name, a scope, and
  for one account its owner;
- every `static constexpr` of stores.h is a declaration the check can read.

What it reads in src/ besides, where the compiler cannot see:
- the `app_metadata` table (its records, its description, its name) is named only in
  src/core/persistence/ (its declaration, the schema, the migrations and `appmetadata::`, which
  takes declared keys only);
- QSettings is named only in the preferences (src/core/storage/preferences.*);
- no path is put together outside src/core/storage/ in a file that works with files: no
  `filePath(...)` or `absoluteFilePath(...)` with an argument, `safeJoin(`, "/" joined with `+` or
  `.arg(` or `join(`, a path divided by a text, or `mkpath`/`mkdir` of a text. A place of the storage
  root is formed by its declaration (`Stores::epubBook.in(epubFolder, id)`) or `AppPaths::ensure`.
  FOREIGN_PATHS names the few files whose paths are no store's (an archive's entries, the program's
  own folder), each with why.

Usage: check_stores.py [PROJECT_ROOT]   (default: the repository this script sits in)
Prints "file:line: message" for each problem and exits with 1 when there is any.
"""

import os
import re
import sys

STORES_PAGE = "docs/design/stores.md"
SECTION = "## The stores"
DECLARATIONS = "src/core/storage/stores.h"
KINDS = ("table", "folder", "file", "metadata", "setting", "secure")
TABLE_SCOPES = ("device", "one account", "shared on this device")
# The words the scope column starts with, for each declared scope; the first that fits is the one.
SCOPE_WORDS = (
    ("accountByRow", "one account, through"),
    ("localLearner", "one account: the local learner"),
    ("account", "one account"),
    ("device", "device"),
    ("shared", "shared on this device"),
)
OWNER_PARTS = ("<owner>", "<account>", "<user id>")

# Where the storage is done: the store names, `AppPaths` and the backup archive put paths together.
STORAGE_CORE = "src/core/storage/"
# Where the `app_metadata` table is declared, created, migrated and reached by its declared keys.
METADATA_HOME = "src/core/persistence/"
SETTINGS_HOME = ("src/core/storage/preferences.cpp", "src/core/storage/preferences.h")
# Files whose paths name no place of the storage root or the support folder.
FOREIGN_PATHS = {
    # Paths inside an EPUB archive (its entries), never on disk.
    "src/features/books/data/epub_package.cpp",
    # The program's own folder of plugins and data, beside its executable.
    "src/core/platform/module_library.cpp",
}

TABLE = re.compile(r"KESTRINE_(?:DEFINE|DECLARE|DEFINE_READ_ONLY)_TABLE\(\s*\w+,\s*(?:\w+,\s*){1,2}\"([a-z_]+)\"")
DECLARATION = re.compile(
    r"static\s+constexpr\s+(Folder|File|Metadata|Setting|Secure)Store<\s*StoreScope::(\w+)\s*((?:,\s*[\w:]+\s*)*)>"
    r"\s+(\w+)\s*\{\s*(?:([\w:]+)\s*,\s*)?\"([^\"]*)\"\s*\}\s*;",
    re.S,
)
STATIC_CONSTEXPR = re.compile(r"\bstatic\s+constexpr\b")
WORKS_WITH_FILES = re.compile(
    r"\b(?:QDir|QFile|QFileInfo|QSaveFile|QDirIterator|QTemporaryFile|QTemporaryDir|QLockFile|AppPaths|Stores)\b"
    r"|std::filesystem|#include <filesystem>|#include <fstream>|\bfopen\(|durable_file\.h|file_replace\.h"
)
METADATA_NAMES = re.compile(r"\b(?:AppMetadataTable|AppMetadataCompanion|AppMetadataData|appMetadata|app_metadata)\b")
SETTINGS_NAMES = re.compile(r"\bQSettings\b")
SLASH_CHAR = r"(?:QLatin1Char|QChar)\(\s*'/'\s*\)|u?'/'"
# Each read in the code with the texts blanked (False) or kept (True).
PATH_JOINS = (
    (re.compile(r"\.(?:absoluteFilePath|filePath)\(\s*[^)\s]"), False, "a path put together with filePath()"),
    (re.compile(r"\bsafeJoin\("), False, "a path put together with safeJoin()"),
    (re.compile(r"\+\s*(?:" + SLASH_CHAR + r")|(?:" + SLASH_CHAR + r")\s*\+"), False,
     'a path put together with "/"'),
    (re.compile(r"\bjoin\(\s*(?:" + SLASH_CHAR + r"|(?:QStringLiteral\(|QLatin1String\()?\"/\")"), True,
     'a path put together with "/"'),
    (re.compile(r"\bmk(?:path|dir)\(\s*(?:QStringLiteral\(|QLatin1String\(|u?\")"), False,
     "a folder made by a text"),
    (re.compile(r"[\w)]\s+/\s*(?:fs::u8path\(|u8?\"|\")"), False, "a path divided by a text"),
)
WRAPPED = re.compile(r"(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromLatin1|QString::fromUtf8)\(\s*$")


COMMENT_OR_LITERAL = re.compile(r"//[^\n]*|/\*.*?(?:\*/|\Z)|\"(?:[^\"\\\n]|\\.)*\"|'(?:[^'\\\n]|\\.)*'", re.S)


def strip_comments(text):
    """The text with comments blanked out (line numbers kept) and literals untouched."""

    def blank(match):
        found = match.group(0)
        if found.startswith(("//", "/*")):
            return "".join("\n" if c == "\n" else " " for c in found)
        return found

    return COMMENT_OR_LITERAL.sub(blank, text)


def blank_literals(text):
    """The text (comments stripped) with the inside of each text literal blanked, so code patterns
    are not found in texts."""

    def blank(match):
        found = match.group(0)
        return '"' + " " * (len(found) - 2) + '"' if found.startswith('"') else found

    return COMMENT_OR_LITERAL.sub(blank, text)


def code_lines(text):
    """The text without include lines and logging categories, whose texts name no store."""
    return "\n".join(
        "" if line.lstrip().startswith("#include") or "Q_LOGGING_CATEGORY" in line else line
        for line in text.split("\n")
    )


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


# ---- the declaration ------------------------------------------------------------------------------


def declared_stores(text):
    """(stores, problems): each store a dict of id, kind, scope, name (whole), line; a problem each
    `static constexpr` that is no declaration the check reads, or a folder that is not declared."""
    text = strip_comments(text)
    stores = {}
    problems = []
    spans = []
    for match in DECLARATION.finditer(text):
        kind, scope, _, ident, folder, pattern = match.groups()
        spans.append(match.start())
        stores[ident] = {
            "id": ident,
            "kind": kind.lower(),
            "scope": scope,
            "folder": folder,
            "pattern": pattern,
            "line": line_of(text, match.start()),
        }
    for match in STATIC_CONSTEXPR.finditer(text):
        if match.start() not in spans:
            problems.append((line_of(text, match.start()), "a declaration the check cannot read"))
    for store in stores.values():
        store["name"] = whole_name(store, stores, problems)
    return list(stores.values()), problems


def whole_name(store, stores, problems, depth=0):
    folder = store["folder"]
    if not folder or folder.startswith("StoreRoot::"):
        return store["pattern"]
    parent = stores.get(folder)
    if parent is None or depth > 16:
        problems.append((store["line"], 'folder "%s" is not declared' % folder))
        return store["pattern"]
    return whole_name(parent, stores, problems, depth + 1) + "/" + store["pattern"]


def placeholders(name):
    return re.findall(r"<[^<>]+>", name)


# ---- the table ------------------------------------------------------------------------------------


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


def names_in(cell):
    return re.findall(r"`([^`]+)`", cell)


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
        if not names_in(names):
            problems.append((number, "no name in backticks"))
        if not scope.startswith(TABLE_SCOPES):
            problems.append((number, "scope %r is none of %s" % (scope, ", ".join(TABLE_SCOPES))))
        if scope.startswith("one account") and not names_in(owner):
            problems.append((number, "a store of one account names its owner column or key part"))
    return problems


def scope_of(words):
    for scope, start in SCOPE_WORDS:
        if words.startswith(start):
            return scope
    return None


def compare(stores, rows):
    """Declarations against rows: (where, line, message), `where` "design" or "declaration"."""
    problems = []
    listed = {}
    for number, row in rows:
        if len(row) < 5 or row[1] == "table":
            continue
        for name in names_in(row[2]):
            listed.setdefault((row[1], name), []).append((number, row))
    declared = set()
    for store in stores:
        key = (store["kind"], store["name"])
        declared.add(key)
        found = listed.get(key, [])
        if not found:
            problems.append(("declaration", store["line"],
                             '%s "%s" is not in the stores table of %s' % (key + (STORES_PAGE,))))
            continue
        if len(found) > 1:
            problems.append(("design", found[1][0], '%s "%s" is listed twice' % key))
        number, row = found[0]
        scope = scope_of(row[3])
        if scope != store["scope"]:
            problems.append(("design", number, '%s "%s" is declared %s, listed as %r' % (
                store["kind"], store["name"], store["scope"], row[3])))
        parts = placeholders(store["name"])
        if store["scope"] == "account":
            owner = parts[0] if parts and parts[0] in OWNER_PARTS else None
            if owner is None:
                problems.append(("declaration", store["line"],
                                 '%s "%s" is of one account but its name starts with no owner part' % key))
            elif owner not in names_in(row[4]):
                problems.append(("design", number, '%s "%s" names its owner part %s' % (key + (owner,))))
        elif any(part in OWNER_PARTS for part in parts):
            problems.append(("declaration", store["line"],
                             '%s "%s" names an owner part but is not of one account' % key))
    for (kind, name), found in sorted(listed.items()):
        if (kind, name) not in declared:
            problems.append(("design", found[0][0], '%s "%s" is listed but not declared in %s' % (
                kind, name, DECLARATIONS)))
    return problems


# ---- the sources ----------------------------------------------------------------------------------


def looks_like_path(value):
    """A text that can be a piece of a path: a "/" and no blank, markup or address scheme."""
    return "/" in value and "://" not in value and not re.search(r"[\s<>;=\"]", value)


def names_something(value):
    """Whether a text with placeholders ("%1/%2") names anything itself ("%1/decks.json")."""
    return any(re.sub(r"%\d+", "", segment) for segment in value.split("/"))


def joined_texts(text):
    """(offset, value) of each literal that can be a piece of a path and is joined to something with
    `+`, or names something and is filled with `.arg(`."""
    found = []
    for match in COMMENT_OR_LITERAL.finditer(text):
        value = match.group(0)[1:-1]
        if not match.group(0).startswith('"') or not looks_like_path(value):
            continue
        start, end = match.start(), match.end()
        wrapper = WRAPPED.search(text, max(0, start - 40), start)
        if wrapper:
            start = wrapper.start()
            closing = text.find(")", end)
            end = closing + 1 if closing >= 0 else end
        previous = text[:start].rstrip()[-1:]
        following = text[end:].lstrip()
        if previous == "+" or following.startswith("+") or (
                following.startswith(".arg(") and names_something(value)):
            found.append((match.start(), value))
    return found


def source_problems(relative, text, twin_text=""):
    """(line, message) of what the source does outside the declarations."""
    stripped = code_lines(strip_comments(text))
    code = blank_literals(stripped)
    problems = []
    if not relative.startswith(METADATA_HOME):
        for match in METADATA_NAMES.finditer(stripped):
            problems.append((line_of(stripped, match.start()),
                             "the app_metadata table is reached only through appmetadata:: and declared keys"))
    if relative not in SETTINGS_HOME:
        for match in SETTINGS_NAMES.finditer(code):
            problems.append((line_of(code, match.start()),
                             "preferences are reached only through Preferences and declared keys"))
    works_with_files = WORKS_WITH_FILES.search(blank_literals(strip_comments(text))) or WORKS_WITH_FILES.search(
        blank_literals(strip_comments(twin_text)))
    if works_with_files and not relative.startswith(STORAGE_CORE) and relative not in FOREIGN_PATHS:
        for pattern, keepTexts, message in PATH_JOINS:
            read = stripped if keepTexts else code
            for match in pattern.finditer(read):
                problems.append((line_of(read, match.start()),
                                 message + "; a store's path comes from its declaration (%s)" % DECLARATIONS))
        for offset, value in joined_texts(stripped):
            problems.append((line_of(stripped, offset), 'a path put together with the text "%s"; a store\'s path '
                             "comes from its declaration (%s)" % (value, DECLARATIONS)))
    return sorted(set(problems))


def tables_in(text):
    return [(line_of(text, match.start()), match.group(1)) for match in TABLE.finditer(strip_comments(text))]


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
    rows = listed_stores(read(os.path.join(root, *STORES_PAGE.split("/"))))
    problems = [(STORES_PAGE, number, message) for number, message in table_problems(rows)]
    if not rows:
        problems.append((STORES_PAGE, 1, "no stores table under %r" % SECTION))
    declaration_path = os.path.join(root, DECLARATIONS)
    stores = []
    if os.path.exists(declaration_path):
        stores, unread = declared_stores(read(declaration_path))
        problems.extend((DECLARATIONS, line, message) for line, message in unread)
    else:
        problems.append((DECLARATIONS, 1, "the declaration of the stores is missing"))
    for where, line, message in compare(stores, rows):
        problems.append((STORES_PAGE if where == "design" else DECLARATIONS, line, message))
    tables_in_code = set()
    listed_tables = set()
    for _, row in rows:
        if len(row) >= 3 and row[1] == "table":
            listed_tables.update(names_in(row[2]))
    for path in sources(root):
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        text = read(path)
        for line, name in tables_in(text):
            tables_in_code.add(name)
            if name not in listed_tables:
                problems.append((relative, line, 'table "%s" is not in the stores table of %s' % (name, STORES_PAGE)))
        twin = twin_of(path)
        for line, message in source_problems(relative, text, read(twin) if twin else ""):
            problems.append((relative, line, message))
    for number, row in rows:
        if len(row) >= 3 and row[1] == "table":
            for name in names_in(row[2]):
                if name not in tables_in_code:
                    problems.append((STORES_PAGE, number, 'table "%s" is listed but not declared' % name))
    return sorted(set(problems))


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(root)
    for relative, line, message in problems:
        print("%s:%d: %s" % (relative, line, message))
    if problems:
        print("%d problem(s) with the stores of learner data" % len(problems))
        return 1
    print("stores of learner data: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
