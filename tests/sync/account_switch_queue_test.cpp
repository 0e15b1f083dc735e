// Runs of the sync queue and pulls whose database work waits behind another writer's transaction
// when Anna's session ends (rows of the switch runner): what they write once their turn comes,
// inside a transaction or not, is asked about statement by statement, so nothing of Anna's answers
// lands after her session, and nothing lands for Ben. The sync centre that Ben sees is his own.
#include "sync/account_switch_runner.h"

#include <gtest/gtest.h>

namespace kestrine::test::queue_switch {

// The rows that came from Anna's service: her folder bound or made, her note, its side data.
std::string annasAnswers(SwitchRun& run)
{
    const SqlResult rows = await(run.db()->selectRaw(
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

QCoro::Task<> pull(ProviderContainer* scope)
{
    co_await syncRemoteToLocal(*scope);
}

QCoro::Task<> runTheQueue(ProviderContainer* scope)
{
    co_await flushPendingSyncs(*scope);
}

// A pull (its merge of the service's folder list is one transaction), or a run of the queue with
// Anna's change of her note queued.
void start(SwitchRun& run, bool pulling)
{
    if (!pulling) {
        run.seedAnnasNote();
        await(enqueueArticleChange(
            *run.container, run.note, QStringLiteral("update"), test::learnerGuardOf(*run.container)));
    }
    const std::string before = annasAnswers(run);
    run.holdTheWait();
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    run.mark = run.stub.requests().size();
    if (pulling) {
        run.running.emplace(pull(run.container.get()));
        ASSERT_TRUE(waitUntil([&run] { return !run.stub.requestsTo("/api/folders").empty(); }));
    } else {
        run.running.emplace(runTheQueue(run.container.get()));
    }
    run.expect = [&run, before] { EXPECT_EQ(annasAnswers(run), before) << "Anna's answers landed after her session"; };
    run.after = [&run, pulling] {
        // Ben signs in: nothing of his lands for Anna, and his centre shows his own queue only.
        run.signIn(kBen);
        EXPECT_EQ(run.container->read(syncCenterProvider)->userId(), kBen.id);
        EXPECT_EQ(run.pendingCount(), 0) << "Anna's waiting change is not Ben's";
        run.flush();
        EXPECT_EQ(run.traces(QStringLiteral("BEN"), kBen.id), "") << "Ben's data landed for Anna";

        // Her next session finishes her work with her token.
        run.signIn(kAnna);
        const size_t beforeAnna = run.stub.requests().size();
        if (pulling) {
            EXPECT_TRUE(await(syncRemoteToLocal(*run.container)).allDone());
            EXPECT_EQ(run.noteText(QString::fromUtf8(kAnnasHoldings.noteKey)), QStringLiteral("anna text"));
        } else {
            EXPECT_EQ(run.pendingCount(), 1);
            EXPECT_TRUE(run.flush().allDone());
            EXPECT_EQ(run.pendingCount(), 0);
        }
        EXPECT_EQ(run.notForAnna(beforeAnna), std::vector<std::string>());
        EXPECT_EQ(run.traces(QStringLiteral("BEN"), kBen.id), "");
    };
}

SwitchRow queueRow(const char* name, bool pulling)
{
    return SwitchRow { .name = name,
        .hold = SwitchHold::database,
        .pass = SwitchPass::toNobody,
        .serve =
            [](SwitchRun& run) {
                serveBothAccounts(run.stub);
                acceptFolderCreations(run.stub, run.folderIds);
            },
        .start = [pulling](SwitchRun& run) { start(run, pulling); },
        .holdsLater = true,
        .nextSessions = false };
}

} // namespace kestrine::test::queue_switch

namespace kestrine::test {

std::vector<SwitchRow> queueSwitchRows()
{
    using namespace queue_switch;
    return { queueRow("queue_pull_folder_merge", true), queueRow("queue_flush_run", false) };
}

} // namespace kestrine::test
