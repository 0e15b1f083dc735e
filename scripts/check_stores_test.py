#!/usr/bin/env python3
"""Tests of check_stores.py on small made-up declarations, sources and stores tables."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_stores  # noqa: E402

DECLARED = """#pragma once
// static constexpr in a comment is no declaration.
struct Stores final {
    static constexpr FolderStore<StoreScope::device> backups { "backups" };
    static constexpr FileStore<StoreScope::device, qint64> backupArchive { backups, "vellumix-backup-<time>.zip" };
    static constexpr FolderStore<StoreScope::accountByRow> epub { "epub" };
    static constexpr FolderStore<StoreScope::accountByRow, qint64> epubBook { epub, "<material id>" };
    static constexpr FileStore<StoreScope::accountByRow> epubImportRecord { epubBook, ".importing" };
    static constexpr FileStore<StoreScope::account> accountShootIndex { shoot, "index.<account>.json" };
    static constexpr FolderStore<StoreScope::shared> shoot { "images/shoot" };
    static constexpr FileStore<StoreScope::localLearner> shootIndex { shoot, "index.json" };
    static constexpr FileStore<StoreScope::device> preferencesFile { StoreRoot::support, "preferences.ini" };
    static constexpr MetadataStore<StoreScope::device> anonymousId { "local_anonymous_id" };
    static constexpr MetadataStore<StoreScope::account, QString> captureDraft {
        "capture.<owner>.<notebook>"
    };
    static constexpr SettingStore<StoreScope::device> legacySessionToken { "session.token" };
    static constexpr SecureStore<StoreScope::device> sessionToken { "session.token" };
    static constexpr SecureStore<StoreScope::account> llmApiKey { "llm.apiKey.<user id>" };
};
"""

TABLE = """# Stores of learner data

## The stores
Words before the table.

| store | kind | names | scope | owner column or key part |
|---|---|---|---|---|
| vocabulary | table | `local_vocabularies` | one account | `owner_id` |
| backups | folder | `backups` | device | — |
| archives | file | `backups/vellumix-backup-<time>.zip` | device | — |
| books | folder | `epub`, `epub/<material id>` | one account, through its material | `user_id` |
| import records | file | `epub/<material id>/.importing` | one account, through its material | `user_id` |
| an account's index | file | `images/shoot/index.<account>.json` | one account | `<account>` |
| capture | folder | `images/shoot` | shared on this device | — |
| the local learner's index | file | `images/shoot/index.json` | one account: the local learner | `-1` |
| preferences | file | `preferences.ini` | device | — |
| the device's id | metadata | `local_anonymous_id` | device | — |
| drafts | metadata | `capture.<owner>.<notebook>` | one account | `<owner>` |
| an old token | setting | `session.token` | device | — |
| the token | secure | `session.token` | device | — |
| api keys | secure | `llm.apiKey.<user id>` | one account | `<user id>` |

## Next section
| not | a | store | row | here |
"""


def replaced(text, old, new):
    assert old in text, old
    return text.replace(old, new)


class DeclarationTest(unittest.TestCase):
    def test_each_declaration_is_read_with_its_whole_name(self):
        stores, problems = check_stores.declared_stores(DECLARED)
        self.assertEqual(problems, [])
        self.assertEqual(
            [(store["kind"], store["scope"], store["name"]) for store in stores],
            [("folder", "device", "backups"),
             ("file", "device", "backups/vellumix-backup-<time>.zip"),
             ("folder", "accountByRow", "epub"),
             ("folder", "accountByRow", "epub/<material id>"),
             ("file", "accountByRow", "epub/<material id>/.importing"),
             ("file", "account", "images/shoot/index.<account>.json"),
             ("folder", "shared", "images/shoot"),
             ("file", "localLearner", "images/shoot/index.json"),
             ("file", "device", "preferences.ini"),
             ("metadata", "device", "local_anonymous_id"),
             ("metadata", "account", "capture.<owner>.<notebook>"),
             ("setting", "device", "session.token"),
             ("secure", "device", "session.token"),
             ("secure", "account", "llm.apiKey.<user id>")])

    def test_what_the_check_cannot_read_or_place_fails(self):
        cases = [
            # A member of another shape hides nothing from the check.
            ('static constexpr auto decks = FolderStore<StoreScope::device> { "decks" };',
             "a declaration the check cannot read"),
            ('static constexpr FolderStore<StoreScope::device> decks { kDecksName };',
             "a declaration the check cannot read"),
            ('static constexpr FileStore<StoreScope::device> decks { nowhere, "decks.json" };',
             'folder "nowhere" is not declared'),
        ]
        for declaration, message in cases:
            with self.subTest(declaration=declaration):
                _, problems = check_stores.declared_stores("struct Stores final {\n    " + declaration + "\n};\n")
                self.assertEqual([text for _, text in problems], [message])


class CompareTest(unittest.TestCase):
    def problems(self, declared=DECLARED, table=TABLE):
        stores, unread = check_stores.declared_stores(declared)
        self.assertEqual(unread, [])
        rows = check_stores.listed_stores(table)
        return [message for _, _, message in check_stores.compare(stores, rows)]

    def test_the_declarations_and_the_table_agree(self):
        self.assertEqual(self.problems(), [])

    def test_a_declaration_and_a_row_that_disagree_fail(self):
        cases = [
            # A store declared but not listed: a new folder, a key built from parts.
            (replaced(DECLARED, "\n};\n", '\n    static constexpr FolderStore<StoreScope::device> decks { "decks" };\n};\n'),
             TABLE, ['folder "decks" is not in the stores table of docs/design/stores.md']),
            (replaced(DECLARED, "\n};\n", "\n    static constexpr MetadataStore<StoreScope::device, qint64> searchHistory "
                                        '{ "search.history.<n>" };\n};\n'),
             TABLE, ['metadata "search.history.<n>" is not in the stores table of docs/design/stores.md']),
            # Listed but not declared (or listed with another kind).
            (DECLARED, replaced(TABLE, "`backups` |", "`backups`, `backups/old` |"),
             ['folder "backups/old" is listed but not declared in src/core/storage/stores.h']),
            (DECLARED, replaced(TABLE, "| archives | file |", "| archives | folder |"),
             ['file "backups/vellumix-backup-<time>.zip" is not in the stores table of docs/design/stores.md',
              'folder "backups/vellumix-backup-<time>.zip" is listed but not declared in src/core/storage/stores.h']),
            # A scope that is not the declared one.
            (DECLARED, replaced(TABLE, "`local_anonymous_id` | device", "`local_anonymous_id` | one account"),
             ['metadata "local_anonymous_id" is declared device, listed as \'one account\'']),
            (DECLARED, replaced(TABLE, "| one account: the local learner |", "| one account |"),
             ["file \"images/shoot/index.json\" is declared localLearner, listed as 'one account'"]),
            # A key of one account whose owner part the table does not name.
            (DECLARED, replaced(TABLE, "| one account | `<owner>` |", "| one account | `<notebook>` |"),
             ['metadata "capture.<owner>.<notebook>" names its owner part <owner>']),
            # A key missing its owner part, declared device (the compiler refuses it as an account's).
            (replaced(DECLARED, 'MetadataStore<StoreScope::account, QString> captureDraft {\n        '
                                '"capture.<owner>.<notebook>"',
                      'MetadataStore<StoreScope::device, QString> captureDraft {\n        "capture.<notebook>"'),
             replaced(TABLE, "`capture.<owner>.<notebook>` | one account | `<owner>`",
                      "`capture.<notebook>` | one account | `<owner>`"),
             ["metadata \"capture.<notebook>\" is declared device, listed as 'one account'"]),
            (replaced(DECLARED, '"capture.<owner>.<notebook>"', '"capture.<notebook>.<owner>"'),
             replaced(TABLE, "`capture.<owner>.<notebook>`", "`capture.<notebook>.<owner>`"),
             ['metadata "capture.<notebook>.<owner>" is of one account but its name starts with no owner part']),
            (replaced(DECLARED, 'SecureStore<StoreScope::device> sessionToken { "session.token" }',
                      'SecureStore<StoreScope::device> sessionToken { "session.<owner>" }'),
             replaced(TABLE, "| the token | secure | `session.token` |", "| the token | secure | `session.<owner>` |"),
             ['secure "session.<owner>" names an owner part but is not of one account']),
            # Listed twice.
            (DECLARED, replaced(TABLE, "`local_anonymous_id` |", "`local_anonymous_id`, `local_anonymous_id` |"),
             ['metadata "local_anonymous_id" is listed twice']),
        ]
        for declared, table, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(self.problems(declared, table), expected)


class SourceTest(unittest.TestCase):
    def problems(self, source, relative="src/features/decks/data/deck_store.cpp", twin=""):
        return [message.split(";")[0] for _, message in check_stores.source_problems(relative, source, twin)]

    def test_a_store_kept_around_the_declarations_fails(self):
        cases = [
            # A folder made with mkpath, by a text or joined to a store's path.
            ('QDir().mkpath(QDir(root).filePath(QStringLiteral("decks")));', ["a path put together with filePath()"]),
            ('QDir(root).mkpath(QStringLiteral("decks"));', ["a folder made by a text"]),
            ('QDir(co_await paths->notes()).mkdir("decks");', ["a folder made by a text"]),
            # A file written by a literal path.
            ('QFile file(folder + QStringLiteral("/decks.json"));',
             ['a path put together with the text "/decks.json"']),
            ('QFile file(QStringLiteral("%1/decks.json").arg(folder));',
             ['a path put together with the text "%1/decks.json"']),
            ('writeFileDurably(QStringLiteral("decks/") + name, bytes);',
             ['a path put together with the text "decks/"']),
            # A constant by any name joined to a store's folder, or equal to a declared segment.
            ('const QString kDecks = QStringLiteral("decks.json");\nQFile file(folder + QLatin1Char(\'/\') + kDecks);',
             ['a path put together with "/"']),
            ('const QString kShoot = QStringLiteral("shoot");\nreturn AppPaths::safeJoin(images, kShoot);',
             ["a path put together with safeJoin()"]),
            ('const QString kShoot = QStringLiteral("shoot");\nreturn QDir(images).absoluteFilePath(kShoot);',
             ["a path put together with filePath()"]),
            ('return QStringList { epub, QString::number(id) }.join(QLatin1Char(\'/\'));',
             ['a path put together with "/"']),
            ('return (fs::path(root.toStdString()) / "decks").string();', ["a path divided by a text"]),
            # A metadata key built from parts, or without its owner part, by SQL or by the table.
            ('QFile f; db->selectRaw(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"), '
             '{ QStringLiteral("search.history.%1").arg(id) });',
             ["the app_metadata table is reached only through appmetadata:: and declared keys"]),
            ('co_await db->insert(AppMetadataCompanion { .key = QStringLiteral("capture.%1").arg(notebook) });',
             ["the app_metadata table is reached only through appmetadata:: and declared keys"]),
            ('auto rows = co_await db->select<AppMetadataTable>();',
             ["the app_metadata table is reached only through appmetadata:: and declared keys"]),
            # A setting of its own.
            ('QSettings settings;\nsettings.setValue(QStringLiteral("decks.last"), id);',
             ["preferences are reached only through Preferences and declared keys"]),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(self.problems("#include <QDir>\n" + source), expected)

    def test_the_line_is_where_the_join_is(self):
        source = "#include <QFile>\n\nint a;\nQFile file(folder + QStringLiteral(\"/decks.json\"));\n"
        self.assertEqual([line for line, _ in check_stores.source_problems("src/x.cpp", source)], [4])

    def test_what_keeps_no_store_is_left_alone(self):
        cases = [
            # Paths formed by their declaration, and read back.
            ('#include <QDir>\nconst QString path = Stores::epubImportRecord.in(Stores::epubBook.in(epub, id));'),
            ('#include <QFileInfo>\nconst QString name = QFileInfo(path).filePath();'),
            ('#include <QDir>\nQDir(folder).entryList({ QStringLiteral("chapter_*.md") }, QDir::Files);'),
            # Comments, texts that are no path, and counters.
            ('#include <QDir>\n// QDir(root).filePath(QStringLiteral("decks"))\nint x;'),
            ('#include <QFile>\nrequest.setHeader(QStringLiteral("multipart/form-data; boundary=") + boundary);'),
            ('#include <QFile>\nconst QString url = QStringLiteral("https://") + host;'),
            ('#include <QFile>\nlabel->setText(QStringLiteral("%1/%2").arg(done).arg(total));'),
            ('#include <QFile>\nconst QString quoted = QStringLiteral("\\"") + text + \'"\';'),
            # Joins where nothing works with files (routes, dates, phonetics).
            ('return _path + QStringLiteral("/capture");'),
            ('return month + QLatin1Char(\'/\') + day;'),
        ]
        for source in cases:
            with self.subTest(source=source):
                self.assertEqual(self.problems(source), [])

    def test_the_homes_of_each_store_kind_may_name_it(self):
        self.assertEqual(self.problems(
            "QCoro::Task<> write(Executor& db) { AppMetadataCompanion record; }",
            "src/core/persistence/app_metadata.cpp"), [])
        self.assertEqual(self.problems("QSettings settings(path, QSettings::IniFormat);",
                                       "src/core/storage/preferences.cpp"), [])
        self.assertEqual(self.problems('#include <QDir>\nreturn QDir(base).filePath(relative);',
                                       "src/core/storage/app_paths.cpp"), [])
        self.assertEqual(self.problems("#include <QFile>\nreturn folder + QLatin1Char('/') + href;",
                                       "src/features/books/data/epub_package.cpp"), [])


class TableTest(unittest.TestCase):
    def test_the_rows_of_the_section_only(self):
        rows = check_stores.listed_stores(TABLE)
        self.assertEqual(len(rows), 14)
        self.assertEqual(rows[0][1][2], "`local_vocabularies`")
        self.assertEqual(check_stores.table_problems(rows), [])

    def test_a_row_without_kind_name_scope_or_owner_fails(self):
        rows = [
            (1, ["words", "table", "`words`", "one account", "—"]),
            (2, ["words", "tabel", "`words`", "device", "—"]),
            (3, ["words", "table", "words", "device", "—"]),
            (4, ["words", "table", "`words`", "everyone", "—"]),
            (5, ["words", "table", "`words`"]),
        ]
        self.assertEqual([number for number, _ in check_stores.table_problems(rows)], [1, 2, 3, 4, 5])


class CheckTest(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp()
        for relative, text in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        return root

    def test_a_whole_tree_passes_and_each_fault_in_it_fails(self):
        listed = {
            "docs/design/stores.md": TABLE,
            "src/core/storage/stores.h": DECLARED,
            "src/core/persistence/tables/words.cpp":
                'KESTRINE_DEFINE_TABLE(WordsTable, Word, WordsCompanion, "local_vocabularies", C, WithRowid, "id")',
            "src/features/backups/backup_writer.cpp":
                '#include "core/storage/stores.h"\nconst QString archive = Stores::backupArchive.in(folder, nowMs);',
        }
        self.assertEqual(check_stores.check(self.tree(listed)), [])

        faulty = dict(listed)
        faulty["src/features/backups/backup_writer.cpp"] = (
            '#include <QDir>\nconst QString archive = QDir(folder).filePath(QStringLiteral("backup.zip"));')
        faulty["src/features/decks/deck_table.cpp"] = (
            'KESTRINE_DEFINE_TABLE(DecksTable, Deck, DecksCompanion, "decks", C, WithRowid, "id")')
        self.assertEqual(
            [(relative, message.split(";")[0]) for relative, _, message in check_stores.check(self.tree(faulty))],
            [("src/features/backups/backup_writer.cpp", "a path put together with filePath()"),
             ("src/features/decks/deck_table.cpp", 'table "decks" is not in the stores table of docs/design/stores.md')])

        stale = dict(listed)
        del stale["src/core/persistence/tables/words.cpp"]
        del stale["src/core/storage/stores.h"]
        self.assertEqual(sorted(message for _, _, message in check_stores.check(self.tree(stale))),
                         sorted(['table "local_vocabularies" is listed but not declared',
                                 "the declaration of the stores is missing"] + [
                             '%s "%s" is listed but not declared in src/core/storage/stores.h' % pair for pair in [
                                 ("file", "backups/vellumix-backup-<time>.zip"),
                                 ("file", "epub/<material id>/.importing"),
                                 ("file", "images/shoot/index.<account>.json"),
                                 ("file", "images/shoot/index.json"),
                                 ("file", "preferences.ini"),
                                 ("folder", "backups"),
                                 ("folder", "epub"),
                                 ("folder", "epub/<material id>"),
                                 ("folder", "images/shoot"),
                                 ("metadata", "capture.<owner>.<notebook>"),
                                 ("metadata", "local_anonymous_id"),
                                 ("secure", "llm.apiKey.<user id>"),
                                 ("secure", "session.token"),
                                 ("setting", "session.token"),
                             ]]))


if __name__ == "__main__":
    unittest.main()
