// Runs of the sync queue and pulls whose database work waits behind another writer's transaction
// when Anna's session ends: what they write once their turn comes, inside a transaction or not, is
// asked about statement by statement, so nothing of Anna's answers lands after her session, and
// nothing lands for Ben. The sync centre that Ben sees is his own.
#include "sync/account_switch_fixture.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

enum class QueueEntry {
    // A pull: its merge of the service's folder list is one transaction.
    pull,
    // A run of the queue, with Anna's change of her note queued.
    flush,
};

struct QueueSwitchCase {
    const char* name;
    QueueEntry entry;
};

std::ostream& operator<<(std::ostream& out, const QueueSwitchCase& c)
{
    return out << c.name;
}

class QueueSwitchTest : public AccountSwitchTest, public ::testing::WithParamInterface<QueueSwitchCase> {
protected:
    // The rows that came from Anna's service: her folder bound or made, her note, its side data.
    std::string annasAnswers()
    {
        const SqlResult rows = await(db()->selectRaw(
            QStringLiteral("SELECT 'folder ' || name FROM folders WHERE remote_id = ? "
                           "UNION ALL SELECT 'note ' || coalesce(title, '') FROM articles WHERE sync_id = ? "
                           "UNION ALL SELECT 'word ' || word FROM local_vocabularies WHERE owner_id = ?"),
            { kAnnasHoldings.folderId, QString::fromUtf8(kAnnasHoldings.noteKey), kAnna.id }));
        QStringList found;
        for (int row = 0; row < rows.size(); ++row) {
            found << rows.value(row, 0).toText();
        }
        return found.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_P(QueueSwitchTest, WorkThatWaitsForTheDatabaseWritesNothingOnceItsAccountHasGone)
{
    const QueueSwitchCase& c = GetParam();
    signIn(kAnna);
    serveBothAccounts(stub);
    acceptFolderCreations(stub, folderIds);
    if (c.entry == QueueEntry::flush) {
        seedAnnasNote();
        await(enqueueArticleChange(*container, note, QStringLiteral("update"), AccountGuard::ofLearner(*container)));
    }
    const std::string before = annasAnswers();

    // Another writer holds the database; the work comes to wait for its turn behind it.
    Completion<> release;
    auto holding = [&release](Executor&) -> QCoro::Task<> { co_await release; };
    QCoro::Task<> held = db()->transaction(holding);
    ASSERT_TRUE(waitUntil([&release] { return release.hasWaiters(); }));
    const size_t mark = stub.requests().size();
    std::optional<QCoro::Task<>> running;
    if (c.entry == QueueEntry::pull) {
        running.emplace(
            [](ProviderContainer* scope) -> QCoro::Task<> { co_await syncRemoteToLocal(*scope); }(container.get()));
        ASSERT_TRUE(waitUntil([this] { return !stub.requestsTo("/api/folders").empty(); }));
    } else {
        running.emplace(
            [](ProviderContainer* scope) -> QCoro::Task<> { co_await flushPendingSyncs(*scope); }(container.get()));
    }
    ASSERT_TRUE(waitUntil([this] { return db()->waitingForTransaction() == 1; })) << "the work waits its turn";

    // Anna's session ends while it waits; its turn comes after.
    endTheSession();
    release.complete();
    await(std::move(held));
    await(std::move(*running));
    settle();
    EXPECT_EQ(annasAnswers(), before) << "Anna's answers landed after her session";
    EXPECT_EQ(requestsNotFor(mark, kAnna), std::vector<std::string>()) << "Anna's work went out for another";

    // Ben signs in: nothing of his lands for Anna, and his centre shows his own queue only.
    signIn(kBen);
    EXPECT_EQ(container->read(syncCenterProvider)->userId(), kBen.id);
    EXPECT_EQ(pendingCount(), 0) << "Anna's waiting change is not Ben's";
    flush();
    EXPECT_EQ(traces(QStringLiteral("BEN"), kBen.id), "") << "Ben's data landed for Anna";

    // Her next session finishes her work with her token.
    signIn(kAnna);
    const size_t beforeAnna = stub.requests().size();
    if (c.entry == QueueEntry::pull) {
        EXPECT_TRUE(await(syncRemoteToLocal(*container)).allDone());
        EXPECT_EQ(noteText(QString::fromUtf8(kAnnasHoldings.noteKey)), QStringLiteral("anna text"));
    } else {
        EXPECT_EQ(pendingCount(), 1);
        EXPECT_TRUE(flush().allDone());
        EXPECT_EQ(pendingCount(), 0);
    }
    EXPECT_EQ(requestsNotFor(beforeAnna, kAnna), std::vector<std::string>());
    EXPECT_EQ(traces(QStringLiteral("BEN"), kBen.id), "");
}

INSTANTIATE_TEST_SUITE_P(QueueEntries, QueueSwitchTest,
    ::testing::Values(
        QueueSwitchCase { "pull_folder_merge", QueueEntry::pull }, QueueSwitchCase { "flush_run", QueueEntry::flush }),
    [](const ::testing::TestParamInfo<QueueSwitchCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrine::test
