#!/usr/bin/env python3
"""Tests of check_stores.py on small made-up sources and stores tables."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_stores  # noqa: E402

TABLE = """# Design notes

## Stores of learner data
Words before the table.

| store | kind | names | scope | owner column or key part |
|---|---|---|---|---|
| vocabulary | table | `local_vocabularies` | one account | `owner_id` |
| the reader's ratio | metadata | `reader.ratio.<owner>` | one account | `<owner>` |
| a key of the device | metadata | `local_anonymous_id` | device | — |
| dialog folders | setting | `fileDialogFolders/<purpose>`, `fileDialogFolders/avatar` | device | — |
| api keys | secure | `llm.apiKey.<user id>` | one account | `<user id>` |
| notes | folder | `notes`, `notes/attachments` | shared on this device (notes library) | the note's row |

## Next section
| not | a | store | row | here |
"""


class NamedInTest(unittest.TestCase):
    def names(self, source, relative="src/features/x/data/x_store.cpp", twin=""):
        return [(kind, value) for _, kind, value in check_stores.named_in(relative, source, twin)]

    def test_each_spelling_of_a_store_is_found(self):
        cases = [
            ('KESTRINE_DEFINE_TABLE(WordsTable, Word, WordsCompanion, "words", COLUMNS, WithRowid, "id")',
             [("table", "words")]),
            ('KESTRINE_DEFINE_READ_ONLY_TABLE(ReviewsTable, Review, "reviews", COLUMNS, "id")',
             [("table", "reviews")]),
            ('QCoro::Task<QString> voice() { return ensure(QStringLiteral("voice")); }', [("folder", "voice")]),
            ('const QString kVoiceFolder = QStringLiteral("voice");', [("folder or file", "voice")]),
            ('static constexpr const char* kIndexName = "index.json";', [("folder or file", "index.json")]),
            ('const QString kAccountIndexName = QStringLiteral("index.%1.json");',
             [("folder or file", "index.%1.json")]),
            # The metadata key in a constant, inline at the call, or built from a prefix.
            ('const QString kThemeKey = QStringLiteral("reader.theme");\nAppMetadataTable::key == kThemeKey;',
             [("key", "reader.theme")]),
            ('co_await db->selectFirst<AppMetadataTable>({ .where = AppMetadataTable::key == '
             'QStringLiteral("reader.theme") });', [("key", "reader.theme")]),
            ('db->selectRaw(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"), '
             '{ QStringLiteral("sync.queue.") + QString::number(id) });',
             [("key", "sync.queue.")]),
            ('AppMetadataCompanion row { .key = QString::fromLatin1("last_seen_word"), .value = word };',
             [("key", "last_seen_word")]),
            ('co_await _secureStorage->write(QStringLiteral("sync.password.%1").arg(id), secret);',
             [("key", "sync.password.%1")]),
            ('QSettings settings(path, QSettings::IniFormat);\nsettings.setValue(QStringLiteral("windowSize"), size);',
             [("key", "windowSize")]),
            ('struct FileDialogPurpose final {\n static inline const QString kVoice = QStringLiteral("voiceMemo");\n};',
             [("key", "voiceMemo")]),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(self.names(source), expected)

    def test_a_key_constant_in_the_header_counts_when_the_source_uses_the_store(self):
        header = 'static constexpr const char* kBoundKey = "local_anonymous_bound";'
        source = "AppMetadataCompanion entry { .key = QString::fromLatin1(kBoundKey) };"
        self.assertEqual(self.names(header, "src/features/auth/data/repo.h", source), [("key", "local_anonymous_bound")])

    def test_what_names_no_store_is_left_alone(self):
        cases = [
            # Comments, includes and logging categories.
            '// AppMetadataTable::key == "reader.theme"\nint x;',
            '/* ensure(QStringLiteral("voice")) */',
            '#include "features/sync/data/sync_center.h"\nAppMetadataTable::key;',
            'Q_LOGGING_CATEGORY(lcStore, "kestrine.store", QtWarningMsg)\nAppMetadataTable::key;',
            # A kind of row, texts of the screens, and texts that are no key where no store is used.
            'inline const QString kFolder = QStringLiteral("folder");',
            'const QString kDeleteFolder = QStringLiteral("删除文件夹");',
            'const QString kTitle = QStringLiteral("reader.theme");',
            # Texts of a store's file that are not shaped like a key.
            'AppMetadataTable::key; return QStringLiteral("true");',
        ]
        for source in cases:
            with self.subTest(source=source):
                self.assertEqual(self.names(source), [])

    def test_schema_and_migrations_are_left_to_the_table_rule(self):
        source = 'AppMetadataTable::info(); addColumn("owner_id");'
        self.assertEqual(self.names(source, "src/core/persistence/migration_strategy.cpp"), [])

    def test_the_line_is_where_the_name_is(self):
        source = "int a;\n\nconst QString kVoiceFolder = QStringLiteral(\"voice\");\n"
        self.assertEqual(check_stores.named_in("src/x.cpp", source), [(3, "folder or file", "voice")])


class ListedTest(unittest.TestCase):
    def test_exact_names_fixed_starts_placeholders_and_path_segments(self):
        names = ["reader.ratio.<owner>", "local_anonymous_id", "fileDialogFolders/avatar", "llm.apiKey.<user id>",
                 "images/shoot/index.<account>.json", "images/shoot/index.json"]
        cases = [
            ("local_anonymous_id", True),
            ("reader.ratio.", True),
            ("llm.apiKey.%1", True),
            ("index.json", True),
            ("index.%1.json", True),
            ("shoot", True),
            ("avatar", True),
            ("fileDialogFolders", True),
            ("reader.", False),
            ("reader.theme", False),
            ("local_anonymous", False),
            ("sync.password.%1", False),
        ]
        for value, listed in cases:
            with self.subTest(value=value):
                self.assertEqual(check_stores.is_listed(value, names), listed)


class TableTest(unittest.TestCase):
    def test_the_rows_of_the_section_only(self):
        rows = check_stores.listed_stores(TABLE)
        self.assertEqual([row[2] for _, row in rows],
                         ["`local_vocabularies`", "`reader.ratio.<owner>`", "`local_anonymous_id`",
                          "`fileDialogFolders/<purpose>`, `fileDialogFolders/avatar`", "`llm.apiKey.<user id>`",
                          "`notes`, `notes/attachments`"])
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

    def test_listed_places_pass_and_an_unlisted_one_or_a_stale_table_fails(self):
        listed = {
            "docs/design.md": TABLE,
            "src/core/persistence/tables/words.cpp":
                'KESTRINE_DEFINE_TABLE(WordsTable, Word, WordsCompanion, "local_vocabularies", C, WithRowid, "id")',
            "src/features/reader/data/ratio.cpp":
                'const QString kRatioKeyPrefix = QStringLiteral("reader.ratio.");\nAppMetadataTable::key;',
            "src/core/storage/app_paths.h": 'QCoro::Task<QString> notes() { return ensure(QStringLiteral("notes")); }',
        }
        self.assertEqual(check_stores.check(self.tree(listed)), [])

        unlisted = dict(listed)
        unlisted["src/features/reader/data/theme.cpp"] = 'AppMetadataTable::key == QStringLiteral("reader.theme");'
        unlisted["src/core/storage/more_paths.h"] = 'return ensure(QStringLiteral("voice"));'
        self.assertEqual(
            [(relative, message) for relative, _, message in check_stores.check(self.tree(unlisted))],
            [("src/core/storage/more_paths.h", 'folder "voice" is not in the stores table of docs/design.md'),
             ("src/features/reader/data/theme.cpp", 'key "reader.theme" is not in the stores table of docs/design.md')])

        stale = dict(listed)
        del stale["src/core/persistence/tables/words.cpp"]
        self.assertEqual([message for _, _, message in check_stores.check(self.tree(stale))],
                         ['table "local_vocabularies" is listed but not declared'])


if __name__ == "__main__":
    unittest.main()
