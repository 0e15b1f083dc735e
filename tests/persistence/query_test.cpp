// Typed and raw statements: selects with conditions, inserts, insert-or-update, updates, deletes,
// batches and joins.
#include "persistence/database_fixture.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

TEST(Queries, SelectFiltersOrdersAndLimits)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    // The rows are chosen so that the conditions separate them: `sortOrder` is 1, 3 and 5 for f1,
    // f3 and f5 and null for f2 and f4, while `parentId` is 1 for f4 and f5 and null for the
    // others.
    for (int i = 1; i <= 5; ++i) {
        await(db->insert(FoldersCompanion { .name = QStringLiteral("f%1").arg(i),
            .sortOrder = i % 2 ? std::optional<qint64>(i) : std::nullopt,
            .parentId = i > 3 ? std::optional<qint64>(1) : std::nullopt }));
    }
    // Each case lists the expected names in order. For the raw ordering the keys are f2 = 0, f4 =
    // 0, f1 = 1, f3 = 3, f5 = 5, with ties settled by id; offset 1 skips f2 and limit 2 leaves f4
    // and f1. In the "not" case the pattern matches all five names, so its negation is empty.
    const struct {
        const char* name;
        Query query;
        QStringList names;
    } cases[] {
        { "all in id order", {}, { "f1", "f2", "f3", "f4", "f5" } },
        { "equal", { .where = FoldersTable::name == s("f3") }, { "f3" } },
        { "null", { .where = FoldersTable::sortOrder.isNull() }, { "f2", "f4" } },
        { "and", { .where = FoldersTable::parentId == 1 && FoldersTable::sortOrder.isNotNull() }, { "f5" } },
        { "or, descending",
            { .where = FoldersTable::id < 2 || FoldersTable::id >= 4, .orderBy = { FoldersTable::id.desc() } },
            { "f5", "f4", "f1" } },
        { "in", { .where = FoldersTable::name.isIn({ s("f2"), s("f4"), s("x") }) }, { "f2", "f4" } },
        { "raw ordering, limit and offset",
            { .orderBy = { { Expr::raw(s("coalesce(sort_order, 0)")) }, FoldersTable::id.asc() },
                .limit = 2,
                .offset = 1 },
            { "f4", "f1" } },
        { "not", { .where = !(FoldersTable::name.like(s("f%"))) }, {} },
    };
    for (const auto& c : cases) {
        // Adds the case name to a failure message, since every case fails on the same line.
        SCOPED_TRACE(c.name);
        QStringList names;
        for (const Folder& folder : await(db->select<FoldersTable>(c.query))) {
            names << folder.name;
        }
        EXPECT_EQ(names, c.names);
    }
    // No match gives an empty result, not an exception.
    EXPECT_FALSE(await(db->selectFirst<FoldersTable>({ .where = FoldersTable::name == s("none") })));
}

TEST(Queries, InsertTakesDefaultsAndReturnsTheRowId)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    // In a new file the ids start at 1, so the returned values can be checked directly.
    EXPECT_EQ(await(db->insert(ArticlesCompanion { .sourceType = s("NOTE") })), 1);
    // The two-part form takes the required columns in the first braces and the optional ones in
    // the second.
    EXPECT_EQ(await(db->insert(ArticlesCompanion::insert({ .sourceType = s("URL") }, { .title = s("Page") }))), 2);
    const auto articles = await(db->select<ArticlesTable>());
    ASSERT_EQ(articles.size(), 2u);
    EXPECT_EQ(articles[1].title, s("Page"));
    EXPECT_EQ(articles[1].sourceType, s("URL"));

    // Any number of NULL sync ids; a repeated one is refused by the UNIQUE constraint.
    await(db->insert(ArticlesCompanion { .sourceType = s("NOTE"), .syncId = s("s") }));
    EXPECT_THROW(await(db->insert(ArticlesCompanion { .sourceType = s("NOTE"), .syncId = s("s") })), SqliteError);
    // OR IGNORE skips the conflicting row.
    EXPECT_NO_THROW(
        await(db->insert(ArticlesCompanion { .sourceType = s("NOTE"), .syncId = s("s") }, InsertMode::InsertOrIgnore)));
    // Two rows without a sync id plus the first one with "s" make 3; neither the refused insert
    // nor the ignored one added a row.
    EXPECT_EQ(await(db->select<ArticlesTable>()).size(), 3u);
}

TEST(Queries, InsertOrUpdateKeepsAbsentColumns)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    const QDateTime firstWrite(QDate(2024, 1, 1), QTime(8, 0));
    await(db->insertOnConflictUpdate(
        AppMetadataCompanion { .key = s("reader.ratio.7"), .value = s("0.6"), .updatedAt = firstWrite }));
    // The second write has the same key but leaves out `updatedAt`. The value changes to 0.7 while
    // the earlier time stays; replacing the whole row would have lost it.
    await(db->insertOnConflictUpdate(AppMetadataCompanion { .key = s("reader.ratio.7"), .value = s("0.7") }));
    const auto rows = await(db->select<AppMetadataTable>());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().value, s("0.7"));
    EXPECT_EQ(rows.front().updatedAt, firstWrite);

    // A composite key: one row per document and reader.
    await(db->insertOnConflictUpdate(NotebooksCompanion::insert(
        { .id = s("nb"), .ownerId = 1, .name = s("N"), .colorValue = 1, .englishLevel = 2 })));
    await(db->insert(DocumentsCompanion::insert({ .id = s("d"),
        .notebookId = s("nb"),
        .ownerId = 1,
        .title = s("T"),
        .originalContent = s("x"),
        .content = s("x") })));
    // (1, 10) inserts a row, (1, 20) has the same document and owner and so updates it, and (2, 5)
    // differs in the owner and inserts a second one. That leaves offsets 20 and 5 when sorted by
    // owner.
    for (const auto& [owner, offset] : std::vector<std::pair<qint64, qint64>> { { 1, 10 }, { 1, 20 }, { 2, 5 } }) {
        await(db->insertOnConflictUpdate(ReadingProgressEntriesCompanion::insert(
            { .documentId = s("d"), .ownerId = owner }, { .characterOffset = offset, .syncStatus = s("dirty") })));
    }
    const auto positions
        = await(db->select<ReadingProgressEntriesTable>({ .orderBy = { ReadingProgressEntriesTable::ownerId.asc() } }));
    // An assertion, not an expectation, because the next lines index into the vector and a shorter
    // one would be read out of bounds.
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0].characterOffset, 20);
    EXPECT_EQ(positions[1].characterOffset, 5);
}

TEST(Queries, UpdateSetsPresentFieldsOnly)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    await(db->insert(LocalUsersCompanion { .id = 5, .username = s("bob"), .englishLevel = 2 }));
    await(db->insert(LocalUsersCompanion { .id = 6, .username = s("amy") }));
    // The stamp is read back from the stored row, since the insert did not give one. Comparing
    // against it later shows that an update does not refresh `updatedAt` on its own.
    const QDateTime stamp
        = (await(db->select<LocalUsersTable>({ .where = LocalUsersTable::id == 5 })).front().updatedAt);

    // The result is the number of rows changed. The user with id 6 does not match the condition.
    EXPECT_EQ(await(db->update(
                  LocalUsersCompanion { .englishLevel = 4, .onboardingComplete = true }, LocalUsersTable::id == 5)),
        1);
    const LocalUser bob = await(db->select<LocalUsersTable>({ .where = LocalUsersTable::id == 5 })).front();
    EXPECT_EQ(bob.englishLevel, 4);
    EXPECT_TRUE(bob.onboardingComplete);
    EXPECT_EQ(bob.username, s("bob"));
    EXPECT_EQ(bob.updatedAt, stamp);

    // Setting a nullable column to null, and an update with nothing present.
    EXPECT_EQ(await(db->update(LocalUsersCompanion { .nickname = std::nullopt }, LocalUsersTable::id > 0)), 2);
    // With no field present there is nothing to set, so the result is 0 although both users match
    // the condition.
    EXPECT_EQ(await(db->update(LocalUsersCompanion {}, LocalUsersTable::id > 0)), 0);
    EXPECT_EQ(await(db->update(LocalUsersCompanion { .avatar = s("a") }, LocalUsersTable::id == 99)), 0);
}

TEST(Queries, DeleteByCondition)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    // Two of the three rows have book 7, for users 1 and 0, so the delete below reports 2 and
    // leaves only book 8.
    await(db->insertAll(std::vector<UserBookReadRecordsCompanion> {
        { .userId = 1, .bookId = 7 }, { .userId = 0, .bookId = 7 }, { .userId = 1, .bookId = 8 } }));
    EXPECT_EQ(await(db->deleteWhere<UserBookReadRecordsTable>(UserBookReadRecordsTable::bookId == 7)), 2);
    const auto rest = await(db->select<UserBookReadRecordsTable>());
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest.front().bookId, 8);
    // `updatedTime` was not given on insert and reads back empty, so the column has no default
    // that fills it.
    EXPECT_FALSE(rest.front().updatedTime);
}

TEST(Queries, InsertAllIsWholeOrNothing)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    std::vector<ArticlesCompanion> rows;
    // Odd numbers get a sync id (s1, s3, up to s49) and even ones get NULL, so one batch mixes
    // records with and without the column.
    for (int i = 0; i < 50; ++i) {
        rows.push_back({ .title = QStringLiteral("t%1").arg(i),
            .sourceType = s("NOTE"),
            .syncId = i % 2 ? std::optional<QString>(QStringLiteral("s%1").arg(i)) : std::nullopt });
    }
    await(db->insertAll(rows));
    EXPECT_EQ(await(db->select<ArticlesTable>()).size(), 50u);

    // The last record repeats a sync id: none of the batch is kept.
    std::vector<ArticlesCompanion> clashing { { .sourceType = s("NOTE") },
        { .sourceType = s("NOTE"), .syncId = s("s1") } };
    EXPECT_THROW(await(db->insertAll(clashing)), SqliteError);
    // A refused record fails the whole batch: the valid record before it is not kept either.
    EXPECT_THROW(
        await(db->insertAll(std::vector<ArticlesCompanion> { { .sourceType = s("NOTE") }, {} })), InvalidDataError);
    // Each failed batch began with a valid record; if either had been kept, the count would be 51
    // or more.
    EXPECT_EQ(await(db->select<ArticlesTable>()).size(), 50u);
}

// Writes one row, tries a batch that is refused, then writes another row through the same
// executor. The error is caught inside the body, so it does not leave the coroutine and the
// transaction can go on to its end. Another kind of exception would pass through and fail the
// test.
QCoro::Task<> writeAroundARefusedBatch(Executor& tx)
{
    // Records built outside the co_await expressions (GCC 12 destroys such temporaries twice).
    ArticlesCompanion before { .title = s("before"), .sourceType = s("NOTE") };
    // The first record is valid and carries its own title, so it would show up in the final list
    // if part of the batch were kept.
    std::vector<ArticlesCompanion> refused { { .title = s("refused"), .sourceType = s("NOTE") }, {} };
    ArticlesCompanion after { .title = s("after"), .sourceType = s("NOTE") };
    co_await tx.insert(std::move(before));
    try {
        co_await tx.insertAll(std::move(refused));
    } catch (const InvalidDataError&) {
    }
    co_await tx.insert(std::move(after));
}

TEST(Queries, ARefusedBatchInATransactionLeavesTheTransactionGoing)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    // The function is passed uncalled; `transaction` runs it with the executor to use for the
    // statements inside.
    await(db->transaction(writeAroundARefusedBatch));
    QStringList titles;
    for (const Article& article : await(db->select<ArticlesTable>())) {
        titles << article.title.value_or(QString());
    }
    // The list must hold both outer rows and not "refused": the batch is undone alone, without
    // taking "before" with it or blocking "after".
    EXPECT_EQ(titles, (QStringList { s("before"), s("after") }));
}

TEST(Queries, JoinsReadEachSideByItsPrefix)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    await(db->insertOnConflictUpdate(NotebooksCompanion::insert(
        { .id = s("nb"), .ownerId = 1, .name = s("Shelf"), .colorValue = 1, .englishLevel = 2 })));
    // Two documents share the notebook, but only d2 gets a reading position below, so the left
    // join has one row with a match and one without.
    for (const char* id : { "d1", "d2" }) {
        await(db->insert(DocumentsCompanion::insert({ .id = s(id),
            .notebookId = s("nb"),
            .ownerId = 1,
            .title = s(id),
            .originalContent = s("x"),
            .content = s("x") })));
    }
    await(db->insert(
        ReadingProgressEntriesCompanion::insert({ .documentId = s("d2"), .ownerId = 1 }, { .characterOffset = 3 })));

    // The owner test for the reading position belongs to the join condition. In `where` it would
    // drop d1, whose joined columns are all NULL, and turn the left join into an inner one.
    const auto query
        = JoinQuery::from<DocumentsTable>()
              .innerJoin<NotebooksTable>(DocumentsTable::notebookId == NotebooksTable::id)
              .leftJoin<ReadingProgressEntriesTable>(ReadingProgressEntriesTable::documentId == DocumentsTable::id
                  && ReadingProgressEntriesTable::ownerId == 1)
              .where(NotebooksTable::ownerId == 1 && DocumentsTable::deletedAt.isNull())
              .orderBy({ DocumentsTable::id.asc() });
    const SqlResult result = await(db->selectJoin(query));
    ASSERT_EQ(result.size(), 2);
    // Joined columns are named by table and column, which keeps the `id` of documents apart from
    // the `id` of notebooks. The mappers below take the table name as prefix to pick their own
    // side.
    EXPECT_TRUE(result.front().contains(s("documents.id")));
    const Document first = DocumentsTable::map(result[0], s("documents"));
    EXPECT_EQ(first.id, s("d1"));
    EXPECT_EQ(NotebooksTable::map(result[0], s("notebooks")).name, s("Shelf"));
    // For d1 the left join found no position, so `mapOptional` returns nothing instead of building
    // a record from NULL columns.
    EXPECT_FALSE(ReadingProgressEntriesTable::mapOptional(result[0], s("reading_progress_entries")));
    const auto progress = ReadingProgressEntriesTable::mapOptional(result[1], s("reading_progress_entries"));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->characterOffset, 3);
    // The set of tables includes the left-joined one, although it has no match for d1.
    EXPECT_EQ(query.tables(), (TableSet { s("documents"), s("notebooks"), s("reading_progress_entries") }));

    // A join that only filters selects nothing of its table, yet still filters and is watched.
    await(db->update(NotebooksCompanion { .deletedAt = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(5)) },
        NotebooksTable::id == s("nb")));
    await(db->insertOnConflictUpdate(NotebooksCompanion::insert(
        { .id = s("nb2"), .ownerId = 1, .name = s("Other"), .colorValue = 1, .englishLevel = 2 })));
    await(db->insert(DocumentsCompanion::insert({ .id = s("d3"),
        .notebookId = s("nb2"),
        .ownerId = 1,
        .title = s("d3"),
        .originalContent = s("x"),
        .content = s("x") })));
    const auto filtered = JoinQuery::from<DocumentsTable>()
                              .innerJoinForFilter<NotebooksTable>(DocumentsTable::notebookId == NotebooksTable::id)
                              .where(NotebooksTable::deletedAt.isNull());
    const SqlResult live = await(db->selectJoin(filtered));
    // Only d3 is left, because its notebook nb2 has no deletion time.
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(DocumentsTable::map(live[0], s("documents")).id, s("d3"));
    // The joined table adds no columns to the result but stays in the set of tables, since a
    // change to notebooks can change which documents are returned.
    EXPECT_FALSE(live.front().contains(s("notebooks.id")));
    EXPECT_EQ(filtered.tables(), (TableSet { s("documents"), s("notebooks") }));
}

TEST(Queries, RawStatementsBindArgumentsAndMapRows)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    // Pasted into the statement text, this value would close the quote and start a second
    // statement. Bound as an argument it is plain data and must read back unchanged.
    const QString hostile = s("x'); DROP TABLE folders; --");
    // The result is the number of rows inserted, and the last argument names the table the
    // statement writes to.
    EXPECT_EQ(await(db->executeRaw(
                  s("INSERT INTO folders (name, sort_order) VALUES (?, ?)"), { hostile, 3 }, { s("folders") })),
        1);
    const SqlResult result = await(db->selectRaw(s("SELECT * FROM folders WHERE name = ?"), { hostile }));
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result.front().read<QString>(s("name")), hostile);
    EXPECT_EQ(result.front().read<std::optional<qint64>>(s("parent_id")), std::nullopt);
    // The columns of a single-table select have plain names, so rows are mapped here without the
    // prefix that joined rows need.
    const auto folders = mapRows<FoldersTable>(result);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front().sortOrder, 3);
    EXPECT_EQ(FoldersTable::map(result.front()).name, hostile);

    // A row without a NOT NULL column cannot become a record.
    const SqlResult partial = await(db->selectRaw(s("SELECT id FROM folders")));
    EXPECT_THROW(FoldersTable::map(partial.front()), FormatError);
    // An unknown table is reported as `SqliteError`, and so is a text that holds more than one
    // statement, even though each half would be valid alone.
    EXPECT_THROW(await(db->selectRaw(s("SELECT * FROM nowhere"))), SqliteError);
    EXPECT_THROW(await(db->executeRaw(s("SELECT 1; SELECT 2"))), SqliteError);
}

TEST(Queries, TableDescriptionsCompareByTableAliasAndDatabase)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    // A second database with the same tables, at its own path, so that descriptions can differ in
    // the database alone.
    AppDatabase other(fixture.storage.path(s("other.sqlite")));
    EXPECT_EQ(db->folders, db->folders);
    EXPECT_EQ(db->folders.actualTableName(), s("folders"));
    // An alias changes the name used in a statement but still reports the real table behind it.
    const FoldersTable excluded = db->folders.createAlias(s("excluded"));
    EXPECT_EQ(excluded.aliasedName(), s("excluded"));
    EXPECT_EQ(excluded.actualTableName(), s("folders"));
    // Each of these three checks changes one thing: the alias, the database, then the table. The
    // last one compares through the base class because the two sides have different types.
    EXPECT_FALSE(excluded == db->folders);
    EXPECT_FALSE(other.folders == db->folders);
    EXPECT_FALSE(static_cast<const TableDescription&>(db->articles) == db->folders);
    // A description made separately for the same table and database must hash like the member, or
    // lookups in a hash would miss an equal key.
    EXPECT_EQ(qHash(db->folders), qHash(FoldersTable(db.get())));
    // The list keeps the order of the key columns, so swapping the two names would fail.
    EXPECT_EQ(db->readingProgressEntries.primaryKey(), (QStringList { s("document_id"), s("owner_id") }));
    EXPECT_EQ(db->idxSyncQueueStatus.name, s("idx_sync_queue_status"));
}

} // namespace
