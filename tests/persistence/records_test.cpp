// The declared tables: CREATE TABLE texts, defaults, checks before writes, value mapping, equality,
// hashing and text forms of the records.
#include "persistence/database_fixture.h"
#include "support/utf8.h"

#include <QUuid>
#include <gtest/gtest.h>

#include <cmath>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Compares the generated SQL character for character, so a changed space, column order or default
// fails here. The four full texts cover a key clause at the end, a key of two columns, an inline
// AUTOINCREMENT key, and references to another table.
TEST(TableDeclarations, CreateStatementsAreExact)
{
    // The compiler joins neighbouring string literals, so the line breaks inside a statement mean
    // nothing, but the space at the end of each piece is part of the expected SQL.
    const std::vector<std::pair<const TableInfo*, QString>> cases {
        { &LocalUsersTable::info(),
            "CREATE TABLE IF NOT EXISTS \"local_users\" (\"id\" INTEGER NOT NULL, \"username\" TEXT NOT NULL, "
            "\"nickname\" TEXT NULL, \"email\" TEXT NULL, \"avatar\" TEXT NULL, \"english_level\" INTEGER NOT NULL "
            "DEFAULT 3, "
            "\"plan_level\" TEXT NOT NULL DEFAULT 'FREE', \"onboarding_complete\" INTEGER NOT NULL DEFAULT 0 CHECK "
            "(\"onboarding_complete\" IN (0, 1)), \"llm_provider\" TEXT NOT NULL DEFAULT 'deepseek', \"llm_endpoint\" "
            "TEXT NULL, "
            "\"llm_api_key\" TEXT NULL, \"llm_model\" TEXT NULL, \"llm_temperature\" REAL NOT NULL DEFAULT 0.7, "
            "\"llm_max_tokens\" INTEGER NOT NULL DEFAULT 8192, \"updated_at\" INTEGER NOT NULL DEFAULT "
            "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), PRIMARY KEY (\"id\"));" },
        { &ReadingProgressEntriesTable::info(),
            "CREATE TABLE IF NOT EXISTS \"reading_progress_entries\" (\"document_id\" TEXT NOT NULL REFERENCES "
            "documents (id), "
            "\"owner_id\" INTEGER NOT NULL, \"character_offset\" INTEGER NOT NULL DEFAULT 0, \"last_read_at\" INTEGER "
            "NOT NULL "
            "DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), \"sync_status\" TEXT NOT NULL DEFAULT "
            "'localOnly', "
            "PRIMARY KEY (\"document_id\", \"owner_id\"));" },
        { &UserBookReadRecordsTable::info(),
            "CREATE TABLE IF NOT EXISTS \"user_book_read_records\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"user_id\" INTEGER NOT NULL, \"book_id\" INTEGER NOT NULL, \"folder_id\" INTEGER NULL, \"created_time\" "
            "INTEGER NOT "
            "NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), \"updated_time\" INTEGER NULL);" },
        { &LocalAssetsTable::info(),
            "CREATE TABLE IF NOT EXISTS \"local_assets\" (\"key\" TEXT NOT NULL, \"owner_id\" INTEGER NOT NULL, "
            "\"document_id\" "
            "TEXT NOT NULL REFERENCES documents (id), \"media_type\" TEXT NOT NULL, \"byte_length\" INTEGER NOT NULL, "
            "PRIMARY KEY "
            "(\"key\"));" },
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each table that differs, by
    // its name.
    for (const auto& [table, expected] : cases) {
        EXPECT_EQ(table->createStatement(), expected) << table->name().toStdString();
    }
    // For these tables only a fragment is compared, so other columns can change without touching
    // this test. The fragments add forms that the full texts above lack: a reference to a quoted
    // column, UNIQUE on a nullable column, and a checked flag in a synced table.
    EXPECT_TRUE(InkNotesTable::info().createStatement().contains(
        s("\"vector_key\" TEXT NOT NULL REFERENCES local_assets (\"key\")")));
    EXPECT_TRUE(ArticlesTable::info().createStatement().contains(s("\"sync_id\" TEXT NULL UNIQUE")));
    EXPECT_TRUE(FoldersTable::info().createStatement().contains(
        s("\"is_deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_deleted\" IN (0, 1))")));
}

// True if a C has a member called rowid. Because C is a template parameter, a missing member makes
// the requires-expression false instead of stopping the compilation.
template <class C> constexpr bool hasRowidField = requires(C c)
{
    c.rowid;
};

// Holds the declaration of one table against itself: the C++ insert record, the table's flags and
// the flags of its columns have to tell the same story. The table is a type parameter because the
// rowid question can only be asked of the companion type at compile time.
template <class T> void expectDeclarationConsistent()
{
    const TableInfo& info = T::info();
    EXPECT_EQ(hasRowidField<typename T::CompanionType>, info.hasRowidField()) << info.name().toStdString();
    for (const ColumnInfo& column : info.columns()) {
        // SQLite fills in an integer row key by itself, so such a column may be left out although
        // it is NOT NULL without a default, as local_users.id is. The test of hasIntegerRowKey()
        // comes first, so front() is read only for tables that have such a key.
        const bool integerKey = info.hasIntegerRowKey() && info.primaryKey().front() == QString::fromUtf8(column.name);
        // A column is required when nothing else can supply its value. In local_users, username is
        // required, while nickname may be NULL, english_level defaults to 3 and id is the row key,
        // so those three are not.
        EXPECT_EQ(column.required, !column.nullable && !column.hasDefault() && !integerKey)
            << info.name().toStdString() << "." << column.name;
    }
}

// Each call instantiates the check for one table. The list is kept by hand, so a new table is
// checked only after a line for it is added here.
TEST(TableDeclarations, RequiredColumnsAndRowidFollowFromTheDeclaration)
{
    expectDeclarationConsistent<AppMetadataTable>();
    expectDeclarationConsistent<LocalUsersTable>();
    expectDeclarationConsistent<NotebooksTable>();
    expectDeclarationConsistent<DocumentsTable>();
    expectDeclarationConsistent<AnnotationsTable>();
    expectDeclarationConsistent<ReadingProgressEntriesTable>();
    expectDeclarationConsistent<StudyChaptersTable>();
    expectDeclarationConsistent<StudyCardsTable>();
    expectDeclarationConsistent<LocalAssetsTable>();
    expectDeclarationConsistent<SourcePagesTable>();
    expectDeclarationConsistent<InkNotesTable>();
    expectDeclarationConsistent<FoldersTable>();
    expectDeclarationConsistent<SyncQueueTable>();
    expectDeclarationConsistent<ArticlesTable>();
    expectDeclarationConsistent<LocalVocabulariesTable>();
    expectDeclarationConsistent<LocalSentencesTable>();
    expectDeclarationConsistent<UserBookReadRecordsTable>();
    expectDeclarationConsistent<UserMaterialsTable>();
    expectDeclarationConsistent<LocalEpubChaptersTable>();
    expectDeclarationConsistent<AttachmentsTable>();
}

// A notebook and a document for the rows that refer to them.
void addDocument(AppDatabase& db, const QString& id = s("doc-1"))
{
    // Written as an upsert, so a second call with another document id can reuse notebook nb-1. The
    // document below is a plain insert and needs a new id for each call on the same database. The
    // colour is larger than a signed 32-bit integer can hold.
    await(db.insertOnConflictUpdate(NotebooksCompanion::insert(
        { .id = s("nb-1"), .ownerId = -1, .name = s("Notebook"), .colorValue = 0xFF00FF00, .englishLevel = 3 })));
    await(db.insert(DocumentsCompanion::insert({ .id = id,
        .notebookId = s("nb-1"),
        .ownerId = -1,
        .title = s("Title"),
        .originalContent = s("Text"),
        .content = s("Text") })));
}

// One insert and what its row must then contain. Only the columns listed in expected are compared,
// and select has to yield exactly one row. "NULL" and "NOW" are markers, so a default with one of
// these texts could not be expressed here.
struct DefaultsCase {
    const char* name;
    std::function<void(AppDatabase&)> insert;
    QString select;
    std::map<QString, QString> expected; // "NOW": the insert time in whole seconds
};

// Writes go through the insert records, while the result is read with raw SQL, so the comparison
// sees what the database holds and not what the record mapping makes of it.
TEST(TableDefaults, InsertsWithOnlyTheRequiredColumnsReadBackTheDefaults)
{
    const std::vector<DefaultsCase> cases {
        { "local user", [](AppDatabase& db) { await(db.insert(LocalUsersCompanion { .username = s("bob") })); },
            s("SELECT * FROM local_users"),
            { { "english_level", "3" }, { "plan_level", "FREE" }, { "onboarding_complete", "0" },
                { "llm_provider", "deepseek" }, { "llm_temperature", "0.7" }, { "llm_max_tokens", "8192" },
                { "updated_at", "NOW" }, { "id", "1" }, { "nickname", "NULL" }, { "llm_api_key", "NULL" } } },
        { "notebook", [](AppDatabase& db) { addDocument(db); }, s("SELECT * FROM notebooks"),
            { { "description", "" }, { "archived", "0" }, { "local_version", "1" }, { "sync_status", "localOnly" },
                { "server_version", "NULL" }, { "deleted_at", "NULL" }, { "created_at", "NOW" },
                { "updated_at", "NOW" } } },
        { "study chapter",
            [](AppDatabase& db) {
                // The chapter names doc-1, so the document goes in first.
                addDocument(db);
                await(db.insert(StudyChaptersCompanion::insert({ .id = s("ch"),
                    .documentId = s("doc-1"),
                    .ownerId = -1,
                    .title = s("第 1 章"),
                    .startOffset = 0,
                    .endOffset = 4,
                    .contentVersion = 1 })));
            },
            s("SELECT * FROM study_chapters"),
            { { "state", "draft" }, { "level", "3" }, { "remote_article_id", "NULL" }, { "remote_task_id", "NULL" },
                { "result_json", "NULL" }, { "error_message", "NULL" } } },
        { "study card",
            [](AppDatabase& db) {
                // The card names both the document and its notebook; addDocument writes the two.
                addDocument(db);
                await(db.insert(StudyCardsCompanion::insert({ .id = s("card"),
                    .documentId = s("doc-1"),
                    .notebookId = s("nb-1"),
                    .ownerId = -1,
                    .kind = s("word"),
                    .quote = s("Text"),
                    .answer = s("文本"),
                    .contextText = s("Text"),
                    .startOffset = 0,
                    .origin = s("user") })));
            },
            s("SELECT * FROM study_cards"),
            { { "status", "candidate" }, { "stage", "0" }, { "local_version", "1" }, { "due_at", "NOW" },
                { "updated_at", "NOW" } } },
        { "folder", [](AppDatabase& db) { await(db.insert(FoldersCompanion { .name = s("Inbox") })); },
            s("SELECT * FROM folders"),
            { { "sort_order", "NULL" }, { "is_system", "0" }, { "is_local_only", "0" }, { "version", "1" },
                { "is_deleted", "0" }, { "created_time", "NOW" }, { "sync_id", "NULL" } } },
        { "article", [](AppDatabase& db) { await(db.insert(ArticlesCompanion { .sourceType = s("NOTE") })); },
            s("SELECT * FROM articles"),
            { { "status", "DRAFT" }, { "sync_status", "none" }, { "sort_order", "0" }, { "read_count", "0" },
                { "version", "1" }, { "sync_id", "NULL" }, { "file_name", "NULL" }, { "folder_id", "NULL" },
                { "created_time", "NOW" } } },
        { "attachment",
            [](AppDatabase& db) { await(db.insert(AttachmentsCompanion { .fileName = s("a.png"), .fileSize = 3 })); },
            s("SELECT * FROM attachments"),
            { { "sync_status", "synced" }, { "created_at", "NOW" }, { "updated_at", "NOW" },
                { "article_id", "NULL" } } },
        { "sync task",
            [](AppDatabase& db) {
                await(db.insert(
                    SyncQueueCompanion { .resourceType = s("folder"), .resourceUuid = s("u"), .opType = s("add") }));
            },
            s("SELECT * FROM sync_queue"),
            { { "local_version", "1" }, { "last_modify_at", "0" }, { "sync_status", "pending" }, { "retry_count", "0" },
                { "next_retry_at", "0" }, { "error_msg", "NULL" } } },
        { "vocabulary word",
            [](AppDatabase& db) {
                // No article with id 1 exists in the new database, and the insert still has to
                // succeed: a word does not depend on its article's row being there.
                await(db.insert(LocalVocabulariesCompanion { .ownerId = 5, .articleId = 1, .word = s("word") }));
            },
            s("SELECT * FROM local_vocabularies"),
            { { "status", "new" }, { "sync_status", "localOnly" }, { "note", "" }, { "server_id", "NULL" },
                { "created_at", "NOW" }, { "updated_at", "NOW" } } },
        { "sentence",
            [](AppDatabase& db) {
                await(db.insert(
                    LocalSentencesCompanion { .ownerId = 0, .articleId = 1, .sentenceText = s("A sentence.") }));
            },
            s("SELECT * FROM local_sentences"),
            { { "remark", "NULL" }, { "tags", "NULL" }, { "start_index", "NULL" }, { "end_index", "NULL" },
                { "server_id", "NULL" }, { "sync_status", "localOnly" } } },
        { "material",
            [](AppDatabase& db) {
                await(db.insert(UserMaterialsCompanion { .userId = -1,
                    .name = s("Book"),
                    .type = s("BOOK"),
                    .fileSuffix = s("url"),
                    .sourceType = s("remote_url") }));
            },
            s("SELECT * FROM user_materials"),
            { { "scope", "PERSONAL" }, { "sync_status", "localOnly" }, { "description", "" }, { "url", "" },
                { "original_file_url", "" }, { "category", "" }, { "remote_id", "NULL" }, { "cover_url", "NULL" },
                { "author", "NULL" }, { "status", "NULL" }, { "local_file_path", "NULL" }, { "updated_at", "NULL" },
                { "created_at", "NOW" } } },
        { "EPUB chapter",
            [](AppDatabase& db) {
                await(db.insert(LocalEpubChaptersCompanion { .materialId = 1, .title = s("One") }));
            },
            s("SELECT * FROM local_epub_chapters"),
            { { "sort_order", "1" }, { "filename", "" }, { "content", "NULL" }, { "updated_at", "NULL" } } },
        { "source page",
            [](AppDatabase& db) {
                // The order matters because foreign keys are enforced: the asset refers to the
                // document, and the page refers to the asset through assetKey. With the page
                // first, the insert would throw.
                addDocument(db);
                await(db.insert(LocalAssetsCompanion { .key = s("k.png"),
                    .ownerId = 1,
                    .documentId = s("doc-1"),
                    .mediaType = s("png"),
                    .byteLength = 3 }));
                await(db.insert(SourcePagesCompanion { .id = s("p"),
                    .documentId = s("doc-1"),
                    .ownerId = 1,
                    .pageNumber = 1,
                    .assetKey = s("k.png"),
                    .contentVersion = 1 }));
            },
            s("SELECT * FROM source_pages"),
            { { "transcript", "" }, { "raw_transcript", "" }, { "start_offset", "0" }, { "mapping_kind", "page" },
                { "original_asset_key", "NULL" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case keeps the row count at one and makes the first generated
        // key 1, as the local user case expects. The database is declared after the fixture and so
        // is destroyed before it.
        DatabaseFixture fixture;
        auto db = fixture.open();
        // The default is computed by the database during the insert, so its exact value can't be
        // known. The two readings bracket it: if the clock passes from second 100 to 101 during
        // the insert, both 100 and 101 are accepted.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        c.insert(*db);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        const SqlResult result = await(db->selectRaw(c.select));
        // ASSERT leaves the whole test, because front() below needs a row. The cases after a
        // failing one are then not run.
        ASSERT_EQ(result.size(), 1);
        for (const auto& [column, expected] : c.expected) {
            const SqlValue& value = result.front().value(column);
            if (expected == QStringLiteral("NOW")) {
                EXPECT_GE(value.toInt(), before) << column.toStdString();
                EXPECT_LE(value.toInt(), after) << column.toStdString();
                // strftime gives text in SQLite, and the CAST in the column default turns it into
                // an integer. The type is checked as well as the value so that losing the CAST is
                // noticed.
                EXPECT_EQ(value.type(), SqlValue::Type::Integer) << column.toStdString();
            } else if (expected == QStringLiteral("NULL")) {
                EXPECT_TRUE(value.isNull()) << column.toStdString();
            } else {
                // An expected empty text, such as a notebook's description, has to be stored as a
                // text and not as NULL.
                EXPECT_FALSE(value.isNull()) << column.toStdString();
                EXPECT_EQ(value.toText(), expected) << column.toStdString();
            }
        }
    }
}

// One write with a name of the given length. The insert is a function so that tables with
// different records can share the loop, and error is the exact message expected for the field.
struct BoundCase {
    const char* name;
    std::function<QCoro::Task<qint64>(AppDatabase&, const QString&)> insert;
    int length;
    QString error; // empty: accepted
};

// Not a coroutine itself: it hands on the task that insert returns, and the test awaits it.
QCoro::Task<qint64> insertUser(AppDatabase& db, const QString& name)
{
    return db.insert(LocalUsersCompanion { .username = name });
}

// A fresh id for each call keeps the key out of play, so only the length of the name can decide
// the outcome.
QCoro::Task<qint64> insertNotebook(AppDatabase& db, const QString& name)
{
    return db.insert(NotebooksCompanion::insert(
        { .id = QUuid::createUuid().toString(), .ownerId = 1, .name = name, .colorValue = 0, .englishLevel = 1 }));
}

QCoro::Task<qint64> insertFolder(AppDatabase& db, const QString& name)
{
    return db.insert(FoldersCompanion { .name = name });
}

// Tests each bound from both sides, for example 50 accepted and 51 refused for a username, so a
// limit that is off by one fails.
TEST(TableChecks, TextLengthBoundsAreCheckedBeforeAnySql)
{
    const QString tooShort = s("Must at least be 1 characters long.");
    const std::vector<BoundCase> cases {
        { "username 0", insertUser, 0, tooShort },
        { "username 1", insertUser, 1, {} },
        { "username 50", insertUser, 50, {} },
        { "username 51", insertUser, 51, s("Must at most be 50 characters long.") },
        { "notebook name 80", insertNotebook, 80, {} },
        { "notebook name 81", insertNotebook, 81, s("Must at most be 80 characters long.") },
        { "folder name 0", insertFolder, 0, tooShort },
        { "folder name 255", insertFolder, 255, {} },
        { "folder name 256", insertFolder, 256, s("Must at most be 255 characters long.") },
    };
    // All cases share one database, because the row counts at the end add up what the accepted
    // inserts left behind.
    DatabaseFixture fixture;
    auto db = fixture.open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The character takes three bytes in UTF-8, so the accepted 50-character username is 150
        // bytes long. A limit counted in bytes would refuse it.
        const QString value(c.length, QChar(u'名'));
        if (c.error.isEmpty()) {
            EXPECT_NO_THROW(await(c.insert(*db, value)));
            continue;
        }
        // The call and the await are both inside the try, so it makes no difference which of the
        // two raises the error. If neither does, ADD_FAILURE records that the value got through.
        try {
            await(c.insert(*db, value));
            ADD_FAILURE() << "accepted";
        } catch (const InvalidDataError& e) {
            // Exactly one field may be at fault. Each entry is a pair whose second part is the
            // message, and that message must also appear in the text of the exception.
            ASSERT_EQ(e.fieldErrors().size(), 1);
            EXPECT_EQ(e.fieldErrors().front().second, c.error);
            EXPECT_TRUE(e.toString().contains(c.error));
        }
    }
    // Refused writes never reached the file.
    EXPECT_EQ(await(db->selectRaw(s("SELECT count(*) FROM local_users"))).front().value(0).toInt(), 2);
    // Of the three folder cases only length 255 is accepted, which leaves one row. The two users
    // counted above come from lengths 1 and 50.
    EXPECT_EQ(await(db->selectRaw(s("SELECT count(*) FROM folders"))).front().value(0).toInt(), 1);
}

// Sets one of the three required columns of a sync task and expects the other two in a single
// exception, so a caller learns of all gaps at once.
TEST(TableChecks, MissingRequiredColumnsAreNamedByField)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    try {
        await(db->insert(SyncQueueCompanion { .resourceType = s("folder") }));
        ADD_FAILURE() << "accepted";
    } catch (const InvalidDataError& e) {
        // The names are those of the C++ fields, resourceUuid and opType, not the column names
        // resource_uuid and op_type.
        const InvalidDataError::FieldErrors expected {
            { s("resourceUuid"), s("This value was required, but isn't present") },
            { s("opType"), s("This value was required, but isn't present") },
        };
        EXPECT_EQ(e.fieldErrors(), expected);
    }
    // An update only checks what it sets.
    EXPECT_EQ(await(db->update(FoldersCompanion { .version = 2 }, FoldersTable::id == 1)), 0);
    // The table holds no folder, so the statement itself would change nothing and raise nothing,
    // like the update above. The exception can therefore only come from the check made before the
    // SQL runs.
    EXPECT_THROW(await(db->update(FoldersCompanion { .name = QString() }, FoldersTable::id == 1)), InvalidDataError);
}

// Writes a time with a fraction, then looks at the stored number, the record read back and a
// condition, since each of them converts the time.
TEST(TableValues, DateTimesLoseTheirFractionAndReadBackAsLocalTime)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    // The 900 milliseconds tell cutting from rounding: 12:00:00.900 has to be stored as 12:00:00,
    // whereas rounding would give 12:00:01.
    const QDateTime written(QDate(2024, 3, 5), QTime(12, 0, 0, 900));
    await(db->insert(AppMetadataCompanion { .key = s("k"), .value = s("v"), .updatedAt = written }));
    const SqlResult stored = await(db->selectRaw(s("SELECT updated_at FROM app_metadata")));
    EXPECT_EQ(stored.front().value(0), SqlValue(qint64(QDateTime(QDate(2024, 3, 5), QTime(12, 0)).toSecsSinceEpoch())));
    const auto row = await(db->selectFirst<AppMetadataTable>({ .where = AppMetadataTable::key == s("k") }));
    // The row is dereferenced below, so the test stops here if nothing was found.
    ASSERT_TRUE(row);
    EXPECT_EQ(row->updatedAt, QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0)));
    // QDateTime compares instants, so a UTC value for the same moment would pass the comparison
    // above. The time specification has to be checked on its own.
    EXPECT_EQ(row->updatedAt.timeSpec(), Qt::LocalTime);
    // Conditions compare whole seconds too.
    EXPECT_EQ(await(db->select<AppMetadataTable>({ .where = AppMetadataTable::updatedAt == written })).size(), 1u);
}

TEST(TableValues, BooleansAreStoredAsZeroOrOneUnderTheirCheck)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    await(db->insert(FoldersCompanion { .name = s("Books"), .isSystem = true }));
    await(db->insert(FoldersCompanion { .name = s("Notes"), .isSystem = false }));
    // Without ORDER BY the order of rows is not guaranteed, and the two checks below rely on Books
    // being row 0 and Notes row 1.
    const SqlResult stored = await(db->selectRaw(s("SELECT is_system FROM folders ORDER BY id")));
    EXPECT_EQ(stored.value(0, 0), SqlValue(qint64(1)));
    EXPECT_EQ(stored.value(1, 0), SqlValue(qint64(0)));
    // The comparison with true does not yield a bool here; it builds the condition that select
    // turns into SQL, so it also tests how a boolean is passed as a parameter.
    const auto system = await(db->select<FoldersTable>({ .where = FoldersTable::isSystem == true }));
    ASSERT_EQ(system.size(), 1u);
    EXPECT_TRUE(system.front().isSystem);
    try {
        // Raw SQL goes around the insert record, whose boolean field could not carry a 2. That
        // leaves the CHECK of the table as the only thing to refuse the value.
        await(db->executeRaw(s("INSERT INTO folders (name, is_system) VALUES ('x', 2)"), {}, { s("folders") }));
        ADD_FAILURE() << "accepted";
    } catch (const SqliteError& e) {
        // An extended code carries the primary code in its low byte: 275 is 19 + 1 * 256, where 19
        // is SQLITE_CONSTRAINT.
        EXPECT_EQ(e.extendedCode(), 275); // SQLITE_CONSTRAINT_CHECK
        EXPECT_TRUE(e.toString().startsWith(s("SqliteException(275): CHECK constraint failed")));
    }
}

// Supplies the referred rows one step at a time, so that each refused insert has a known missing
// parent.
TEST(TableValues, ForeignKeysAreEnforced)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    // Neither the document nor the two assets named here exist yet.
    const auto inkNote = InkNotesCompanion::insert({ .id = s("ink"),
        .documentId = s("missing"),
        .ownerId = 1,
        .quote = s("q"),
        .startOffset = 0,
        .vectorKey = s("v.json"),
        .previewKey = s("p.png") });
    try {
        await(db->insert(inkNote));
        ADD_FAILURE() << "accepted";
    } catch (const SqliteError& e) {
        // Again the primary code 19 in the low byte: 787 is 19 + 3 * 256. The different upper part
        // tells a broken reference from a failed CHECK.
        EXPECT_EQ(e.extendedCode(), 787); // SQLITE_CONSTRAINT_FOREIGNKEY
    }
    addDocument(*db);
    const auto page = SourcePagesCompanion::insert({ .id = s("p"),
        .documentId = s("doc-1"),
        .ownerId = 1,
        .pageNumber = 1,
        .assetKey = s("k.png"),
        .contentVersion = 1 });
    // The document exists by now but the asset k.png does not. The same page record is accepted
    // once the asset is written, so the asset alone was the reason for the refusal.
    EXPECT_THROW(await(db->insert(page)), SqliteError);
    await(db->insert(LocalAssetsCompanion {
        .key = s("k.png"), .ownerId = 1, .documentId = s("doc-1"), .mediaType = s("png"), .byteLength = 3 }));
    EXPECT_NO_THROW(await(db->insert(page)));
    // This database does hold a document, but not one with the id 42, so the reference is matched
    // by value.
    EXPECT_THROW(await(db->insert(AnnotationsCompanion::insert({ .id = s("a"),
                     .documentId = s("42"),
                     .ownerId = 0,
                     .type = s("note"),
                     .colorValue = 0xFFFFC107,
                     .selectedText = s("x"),
                     .startOffset = 0,
                     .endOffset = 1 }))),
        SqliteError);
    // The refused insert must leave no row behind.
    EXPECT_EQ(await(db->selectRaw(s("SELECT count(*) FROM annotations"))).front().value(0).toInt(), 0);
}

TEST(TableRecords, EqualityAndHashCoverEveryField)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    await(db->insert(LocalUsersCompanion { .id = 5, .username = s("bob"), .nickname = s("B"), .llmTemperature = 0.5 }));
    // Two separate reads give two independent objects, so equality has to come from the field
    // values. The result is copied out of the temporary list, which is gone at the end of the
    // line.
    const LocalUser first = await(db->select<LocalUsersTable>()).front();
    const LocalUser second = await(db->select<LocalUsersTable>()).front();
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));

    // Each entry alters one field, with at least one for each kind of value: integer, text,
    // optional text, boolean, real and time. The email entry goes from no value to an optional
    // that holds an empty string, and those two must differ.
    const std::vector<std::pair<const char*, std::function<void(LocalUser&)>>> changes {
        { "id", [](LocalUser& u) { u.id = 6; } },
        { "username", [](LocalUser& u) { u.username = s("bobby"); } },
        { "nickname", [](LocalUser& u) { u.nickname.reset(); } },
        { "email", [](LocalUser& u) { u.email = QString(); } },
        { "onboardingComplete", [](LocalUser& u) { u.onboardingComplete = true; } },
        { "llmTemperature", [](LocalUser& u) { u.llmTemperature = 0.7; } },
        { "updatedAt", [](LocalUser& u) { u.updatedAt = u.updatedAt.addSecs(1); } },
    };
    for (const auto& [field, change] : changes) {
        // Starts from a new copy each time, so the changes do not add up and a failure points to a
        // single field.
        LocalUser changed = first;
        change(changed);
        EXPECT_NE(changed, first) << field;
        // Unequal values may share a hash in general, so this asks more than a hash container
        // needs. It catches a field that was left out of the hash.
        EXPECT_NE(qHash(changed), qHash(first)) << field;
    }
    LocalUser withNaN = first;
    // NaN is not equal to itself, and the record follows that rule. A shortcut that treats an
    // object as equal to itself by its address would break this.
    withNaN.llmTemperature = std::nan("");
    EXPECT_NE(withNaN, withNaN);

    Document a;
    Document b;
    a.originalBytes = QByteArray("%PDF", 4);
    // Yields the same four bytes as above by another route, so the byte arrays must be compared
    // and hashed by content and not by buffer.
    b.originalBytes = QByteArray(QByteArray("x%PDF").mid(1));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    // Insert records compare by their present columns.
    EXPECT_EQ((FoldersCompanion { .name = s("a") }), (FoldersCompanion { .name = s("a") }));
    // A column set to NULL is present, while one that is not mentioned is absent, so the two
    // records differ. The extra parentheses keep the preprocessor from splitting the macro's
    // arguments at the commas inside the braces.
    EXPECT_NE((FoldersCompanion { .name = s("a") }), (FoldersCompanion { .name = s("a"), .sortOrder = std::nullopt }));
    EXPECT_EQ(qHash(FoldersCompanion { .name = s("a") }), qHash(FoldersCompanion { .name = s("a") }));
}

// Fixes the text exactly for small records and by fragments for the large ones, so the latter
// tolerate changes in fields that are not named here.
TEST(TableRecords, TextForms)
{
    AppMetadataData row;
    row.key = s("reader.ratio.7");
    row.value = s("0.65");
    row.updatedAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    EXPECT_EQ(
        row.toString(), s("AppMetadataData(key: reader.ratio.7, value: 0.65, updatedAt: 2024-01-02 03:04:05.000)"));

    const LocalUser user { .id = 1, .username = s("bob"), .llmTemperature = 0.7, .llmMaxTokens = 8192 };
    EXPECT_TRUE(user.toString().startsWith(s("LocalUser(id: 1, username: bob, nickname: null, ")));
    EXPECT_TRUE(user.toString().contains(s("onboardingComplete: false, ")));
    EXPECT_TRUE(user.toString().contains(s("llmTemperature: 0.7, llmMaxTokens: 8192, ")));

    const AppMetadataCompanion companion { .key = s("k"), .value = s("v") };
    // Columns that were not set print as absent, and rowid is listed among them. A column set to
    // NULL prints as null instead, as the chapter below shows.
    EXPECT_EQ(companion.toString(), s("AppMetadataCompanion(key: k, value: v, updatedAt: absent, rowid: absent)"));
    const LocalEpubChaptersCompanion chapter { .content = std::nullopt };
    EXPECT_TRUE(chapter.toString().contains(s("content: null")));

    // A whole number keeps a ".0", so 8192 does not look like an integer. Exponents have no
    // padding zero, which gives 1e-7 and not 1e-07, and a positive one carries its plus sign.
    const std::vector<std::pair<double, const char*>> reals { { 8192, "8192.0" }, { 0.1, "0.1" }, { 1e-7, "1e-7" },
        { 1e21, "1e+21" }, { -2.5, "-2.5" } };
    for (const auto& [value, expected] : reals) {
        EXPECT_EQ(kestrine::detail::fieldText(value), s(expected));
    }
    // Bytes print as unsigned numbers, so 0xff gives 255 and not -1. The length is passed
    // explicitly, so the array does not depend on a terminating zero.
    EXPECT_EQ(kestrine::detail::fieldText(QByteArray("\x01\xff", 2)), s("[1, 255]"));
}

} // namespace
