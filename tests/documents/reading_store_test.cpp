// Reading positions (clamped on save and restore, one row per reader) and a notebook's reading list.
#include "documents/learning_fixture.h"

#include "features/notebooks/data/reading_list_store.h"
#include "features/reader/data/reading_store.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Runs ReadingStore, which saves and restores a character offset per document and reader, and
// ReadingListStore, which delivers a notebook's documents with their progress and annotation
// counts. StoreFixture binds both to owner -1 and adds a live notebook, a deleted one and one of
// owner 7, plus a document of ten characters. The stores meet only in the database: a position
// saved through one reaches the subscription of the other. Where the time of reading matters, a
// test advances the clock before it saves.
struct StoreFixture : LearningFixture {
    ReadingStore store { db, -1, clock };
    ReadingListStore list { db, -1 };

    StoreFixture()
    {
        addNotebook(s("nb"), -1);
        addNotebook(s("nb-gone"), -1, true);
        addNotebook(s("nb-seven"), 7);
        addDocument(s("doc"), s("nb"), -1, s("0123456789"));
    }
    QStringList listIds(const std::vector<ReadingSummary>& list) const
    {
        QStringList ids;
        for (const auto& summary : list) {
            ids << summary.id;
        }
        return ids;
    }
};

TEST(ReadingStore, SaveAndRestoreClampToTheContent)
{
    StoreFixture f;
    f.addDocument(s("emoji"), s("nb"), -1, s("a\U0001F600")); // three UTF-16 units
    // A document without a saved position restores to 0 and is not a failure.
    EXPECT_EQ(await(f.store.restore(s("doc"))), 0);
    // On the ten characters of doc, -5 becomes 0 and 11 becomes 10. In the emoji text the
    // pictograph takes two units after the "a", so 10 is held at 3.
    const struct {
        const char* document;
        qint64 saved;
        qint64 stored;
    } cases[] { { "doc", -5, 0 }, { "doc", 4, 4 }, { "doc", 11, 10 }, { "emoji", 10, 3 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " " + std::to_string(c.saved));
        await(f.store.save(s(c.document), c.saved));
        const auto rows = f.positions(s(c.document));
        // doc is saved three times in this loop, and its row has to be replaced, not joined by
        // others.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].characterOffset, c.stored);
        EXPECT_EQ(rows[0].syncStatus, s("dirty"));
        EXPECT_EQ(await(f.store.restore(s(c.document))), c.stored);
    }
    // A text shortened after the save restores to its new end.
    await(f.db->executeRaw(s("UPDATE documents SET content = 'abc' WHERE id = 'doc'"), {}, { s("documents") }));
    // The last save stored 10, and the raw update changes only the content. The clamp on restore
    // is therefore what brings the offset down to 3.
    EXPECT_EQ(await(f.store.restore(s("doc"))), 3);
}

TEST(ReadingStore, TwoSavesLeaveOneRowWithTheLaterOffsetAndTimeAndReadersStayApart)
{
    StoreFixture f;
    await(f.store.save(s("doc"), 2));
    // Without the step in time both saves would carry the same second, and the check of lastReadAt
    // could not tell which one was kept.
    f.clock->advance(std::chrono::minutes(3));
    await(f.store.save(s("doc"), 6));
    // Another reader's row for the same document id.
    f.addPosition(s("doc"), 7, 1, 1'700'000'000);
    const auto rows = f.positions(s("doc"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ownerId, -1);
    EXPECT_EQ(rows[0].characterOffset, 6);
    EXPECT_EQ(rows[0].lastReadAt, secs(f.clock->nowMs() / 1000));
    // Owner 7 has offset 1 on the same document; the store of owner -1 must return its own 6.
    EXPECT_EQ(await(f.store.restore(s("doc"))), 6);
}

TEST(ReadingStore, RefusesDocumentsThatAreNotTheOwnersAndLiveAndWritesNothing)
{
    StoreFixture f;
    f.addDocument(s("doc-seven"), s("nb-seven"), 7, s("seven"));
    f.addDocument(s("doc-deleted"), s("nb"), -1, s("gone"), s("Gone"), true);
    f.addDocument(s("doc-in-gone"), s("nb-gone"), -1, s("hidden"));
    // doc-in-gone is itself live, but its notebook is deleted, so the failure names the notebook
    // and not the document.
    const struct {
        const char* document;
        const char* failure;
    } cases[] { { "doc-seven", "资料不存在" }, { "doc-deleted", "资料不存在" }, { "doc-in-gone", "笔记本不存在" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        // Restoring is refused with the same message as saving, instead of falling back to 0.
        EXPECT_EQ(failureOf(f.store.restore(s(c.document))), s(c.failure));
        EXPECT_EQ(failureOf(f.store.save(s(c.document), 1)), s(c.failure));
        EXPECT_TRUE(f.positions(s(c.document)).empty());
    }
}

TEST(ReadingStore, ListsReadDocumentsNewestFirstThenUnreadByUpdateTimeWithLiveAnnotationCounts)
{
    StoreFixture f;
    // "doc" (updated at 1'700'000'000) is never read.
    f.addDocument(s("unread-new"), s("nb"), -1, s("abc"), s("Unread new"), false, 1'700'000'500);
    // The two documents with positions have the oldest update time. They can come ahead of the
    // unread ones only because they were read, and their order can come only from the read times.
    f.addDocument(s("yesterday"), s("nb"), -1, s("abcdef"), s("Yesterday"), false, 1'600'000'000);
    f.addDocument(s("minute-ago"), s("nb"), -1, s("abcdefgh"), s("Minute ago"), false, 1'600'000'000);
    f.addDocument(s("deleted"), s("nb"), -1, s("x"), s("Deleted"), true);
    f.addDocument(s("other-notebook"), s("nb-gone"), -1, s("x"));
    f.addPosition(s("yesterday"), -1, 3, 1'700'000'000 - 86'400);
    f.addPosition(s("minute-ago"), -1, 8, 1'700'000'000 - 60);
    f.addPosition(s("doc"), 7, 5, 1'700'000'000); // another reader: "doc" stays unread for -1
    f.addAnnotation(s("a1"), s("minute-ago"), -1, 0, 1, s("a"));
    f.addAnnotation(s("a2"), s("minute-ago"), -1, 1, 2, s("b"));
    // a3 is deleted and a4 belongs to owner 7, so of the four annotations on minute-ago two count.
    f.addAnnotation(s("a3"), s("minute-ago"), -1, 2, 3, s("c"), true);
    f.addAnnotation(s("a4"), s("minute-ago"), 7, 2, 3, s("c"));

    // Deliveries are collected one by one, and the waits compare exact sizes: first the initial
    // list, then one more for each write.
    std::vector<std::vector<ReadingSummary>> seen;
    auto subscription
        = f.list.watchRecent(s("nb"), [&seen](std::vector<ReadingSummary> list) { seen.push_back(std::move(list)); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(f.listIds(seen.back()), (QStringList { s("minute-ago"), s("yesterday"), s("unread-new"), s("doc") }));
    EXPECT_EQ(seen.back()[0], (ReadingSummary { s("minute-ago"), s("Minute ago"), 8, 8, 2 }));
    EXPECT_EQ(seen.back()[1], (ReadingSummary { s("yesterday"), s("Yesterday"), 6, 3, 0 }));
    // Owner 7's offset 5 on doc must not show in this list.
    EXPECT_EQ(seen.back()[3].readingOffset, 0);

    // Reading the unread document moves it to the top; a new annotation raises its count.
    f.clock->advance(std::chrono::minutes(1));
    await(f.store.save(s("doc"), 1));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(f.listIds(seen.back()), (QStringList { s("doc"), s("minute-ago"), s("yesterday"), s("unread-new") }));
    f.addAnnotation(s("a5"), s("yesterday"), -1, 0, 1, s("a"));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    // An annotation does not count as reading, so yesterday keeps its third place and only its
    // count changes.
    EXPECT_EQ(seen.back()[2].annotationCount, 1);

    // Another owner sees none of it.
    ReadingListStore seven(f.db, 7);
    std::vector<std::vector<ReadingSummary>> sevenSeen;
    auto sevenSubscription = seven.watchRecent(
        s("nb"), [&sevenSeen](std::vector<ReadingSummary> list) { sevenSeen.push_back(std::move(list)); });
    ASSERT_TRUE(waitUntil([&] { return sevenSeen.size() == 1; }));
    // Owner 7 even has a position and an annotation on documents of this notebook, yet gets an
    // empty list and not an error.
    EXPECT_TRUE(sevenSeen.back().empty());
}

TEST(ReadingSummary, ReadShareIsClampedAndZeroForEmptyText)
{
    // The share is a fraction without rounding: 1 of 200 stays 0.005. Offset 9 of 4 is held at 1
    // and -2 at 0, while length 0 gives 0 whatever the offset, with no division by zero.
    const struct {
        qint64 length;
        qint64 offset;
        double share;
    } cases[] { { 0, 5, 0.0 }, { 3, 1, 1.0 / 3 }, { 200, 1, 0.005 }, { 4, 9, 1.0 }, { 4, -2, 0.0 } };
    for (const auto& c : cases) {
        ReadingSummary summary { .contentLength = c.length, .readingOffset = c.offset };
        EXPECT_DOUBLE_EQ(summary.readShare(), c.share);
    }
}

} // namespace
