// Notebooks: the editor's checks, trimming, version raises, and the owner's list.
#include "documents/learning_fixture.h"

#include "features/notebooks/data/drift_notebook_repository.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

struct NotebooksFixture : LearningFixture {
    // The database comes first here and the owner second, unlike in the annotation and document
    // repositories, where the owner leads.
    DriftNotebookRepository repository { db, -1, clock };

    NotebooksFixture()
    {
        addNotebook(s("nb"), -1);
        addNotebook(s("nb-gone"), -1, true);
        addNotebook(s("nb-seven"), 7);
    }
    // Reads through the repository and so finds only live notebooks of owner -1. When nothing is
    // found it records a failure and returns a default entity, and the test goes on.
    NotebookEntity entity(const char* id = "nb")
    {
        auto found = await(repository.findById(s(id)));
        EXPECT_TRUE(found);
        return found.value_or(NotebookEntity {});
    }
};

TEST(NotebookRepository, UpdateChecksNameFirstThenLevel)
{
    NotebooksFixture f;
    const QString badName = s("名称需为 1～80 字");
    const QString badLevel = s("请选择 L1～L6 等级");
    // The second case breaks both rules and must report the name, which fixes the order of the
    // checks. Levels 1 and 6 are the accepted ends, 0 and 7 the first values outside. The name is
    // measured after trimming: the last case passes 83 characters, of which 80 remain.
    const struct {
        const char* caseName;
        QString name;
        int level;
        QString failure;
    } cases[] {
        { "81 characters", QString(81, QLatin1Char('n')), 3, badName },
        { "only spaces, level also wrong", s("   "), 0, badName },
        { "level 0", s("Name"), 0, badLevel },
        { "level 7", s("Name"), 7, badLevel },
        { "level 1", s("Name"), 1, {} },
        { "level 6", s("Name"), 6, {} },
        { "80 characters after trimming", s(" ") + QString(80, QLatin1Char('n')) + s("  "), 2, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caseName);
        // All cases work on the same notebook, and accepted ones change it, so the state to
        // compare with is read anew each time.
        const NotebookEntity before = f.entity();
        // copyWith takes color, description, level and name in that order. The first two are given
        // no value here.
        EXPECT_EQ(
            failureOf(f.repository.update(before.copyWith(std::nullopt, std::nullopt, c.level, c.name))), c.failure);
        if (!c.failure.isEmpty()) {
            // A refused update must leave the whole entity as it was, not just the field that
            // failed.
            EXPECT_EQ(f.entity(), before);
        }
    }
    EXPECT_EQ(f.entity().name, QString(80, QLatin1Char('n')));
}

TEST(NotebookRepository, UpdateTrimsMarksDirtyAndRaisesTheVersionEachTime)
{
    NotebooksFixture f;
    // Sets the flag directly in the row to show that an update does not reset it.
    await(f.db->executeRaw(s("UPDATE notebooks SET archived = 1 WHERE id = 'nb'"), {}, { s("notebooks") }));
    f.clock->advance(std::chrono::hours(2));
    NotebookEntity edited = f.entity().copyWith(0xFFC9DDF0, s("  About  "), 4, s("  Renamed "));
    // The owner of a stored notebook cannot be changed through an update; the row below still has
    // -1.
    edited.ownerId = 99; // never written
    await(f.repository.update(edited));
    // Writes back exactly what was read. Even without a change this counts as an edit, which is
    // why the version ends at 3 and not at 2.
    await(f.repository.update(f.entity()));
    const Notebook row = f.notebookRow(s("nb"));
    EXPECT_EQ(row.name, s("Renamed"));
    EXPECT_EQ(row.description, s("About"));
    EXPECT_EQ(row.colorValue, 0xFFC9DDF0);
    EXPECT_EQ(row.englishLevel, 4);
    EXPECT_TRUE(row.archived);
    EXPECT_EQ(row.ownerId, -1);
    EXPECT_EQ(row.localVersion, 3);
    EXPECT_EQ(row.syncStatus, s("dirty"));
    EXPECT_EQ(row.updatedAt, secs(f.clock->nowMs() / 1000));
}

TEST(NotebookRepository, UpdateRefusesDeletedAndForeignNotebooks)
{
    NotebooksFixture f;
    // Deleted, foreign and unknown notebooks get the same sentence. The entity claims owner -1
    // each time, so the refusal must rest on the stored row and not on what the caller says.
    for (const char* id : { "nb-gone", "nb-seven", "unknown" }) {
        SCOPED_TRACE(id);
        NotebookEntity value { .id = s(id), .ownerId = -1, .name = s("Name"), .englishLevel = 3 };
        EXPECT_EQ(failureOf(f.repository.update(value)), s("笔记本不存在"));
    }
    EXPECT_EQ(f.notebookRow(s("nb-seven")).localVersion, 1);
    EXPECT_FALSE(await(f.repository.findById(s("nb-seven"))));
    EXPECT_FALSE(await(f.repository.findById(s("nb-gone"))));
}

TEST(NotebookRepository, WatchAllListsTheOwnersNotebooksNewestEditFirst)
{
    NotebooksFixture f;
    f.addNotebook(s("archived"), -1, false, 2, true);
    // Both times are set by hand, because rows added together could otherwise have equal times and
    // no certain order.
    await(f.db->executeRaw(s("UPDATE notebooks SET updated_at = 100 WHERE id = 'nb'"), {}, { s("notebooks") }));
    await(f.db->executeRaw(s("UPDATE notebooks SET updated_at = 200 WHERE id = 'archived'"), {}, { s("notebooks") }));
    std::vector<QStringList> seen;
    // Only the ids are kept, as the order and the membership of the list are what matters here.
    auto subscription = f.repository.watchAll(-1, [&seen](std::vector<NotebookEntity> list) {
        QStringList ids;
        for (const auto& notebook : list) {
            ids << notebook.id;
        }
        seen.push_back(ids);
    });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    // The archived notebook stays in the list. The deleted one and that of owner 7 do not appear.
    EXPECT_EQ(seen.back(), (QStringList { s("archived"), s("nb") }));

    // Nothing in the notebook changes except its update time, and that alone moves it to the top.
    await(f.repository.update(f.entity()));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), (QStringList { s("nb"), s("archived") }));

    std::vector<size_t> foreign;
    // Owner 7 does have a live notebook, but this repository is bound to -1, so asking it for
    // another owner yields an empty list and not an error.
    auto none
        = f.repository.watchAll(7, [&foreign](std::vector<NotebookEntity> list) { foreign.push_back(list.size()); });
    ASSERT_TRUE(waitUntil([&] { return foreign.size() == 1; }));
    await(f.repository.update(f.entity()));
    // Waiting for the third list of the first watcher shows that the write has been announced. The
    // watcher for owner 7 must still have its single empty list by then.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(foreign, std::vector<size_t> { 0 });
}

} // namespace
