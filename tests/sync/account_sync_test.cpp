// One device, two accounts: what an account queued goes out with its own token only, whoever is
// signed in when the queue runs, and a note deleted while nobody was signed in stays deleted. The
// real session (its store, its controller and the shared client that puts the token on every
// request) against the loopback stub, which records each request with the token it carried.
#include "sync/account_sync_fixture.h"

#include "core/navigation/page_context.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/single_row.h"
#include "features/notes/presentation/library/notes_library_operations.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/sync/data/sync_center.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"

#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrine::test {
namespace {

const char* const kDiary = "A-private-diary";

TEST_F(AccountSyncTest, AnAccountsQueuedChangesWaitForItAndGoOutWithItsToken)
{
    // Anna works offline: her new folder and the note in it fail with the service unavailable.
    signIn(kAnna);
    stub.onJson("POST", "/api/folders", Json { { "message", "unavailable" } }, 503);
    stub.onJson("POST", "/api/api/article/sync-push", Json { { "message", "unavailable" } }, 503);
    const qint64 diary = makeFolder(kDiary);
    const QString annasNote = makeNote("anna-note", diary, "dear diary");
    EXPECT_EQ(flush().retried, 1);
    ASSERT_EQ(pendingCount(), 2);

    // Her session ends; Ben signs in on the same machine with a note of his own.
    expire();
    signIn(kBen);
    const QString bensNote = makeNote("ben-note", std::nullopt, "ben's text");
    EXPECT_EQ(pendingCount(), 1) << "Ben's page counts his own task only";

    // The service is back, the retry waits are over: Ben's run sends his note and nothing of Anna's.
    acceptFolderCreations(stub, folderIds);
    acceptArticlePushes(stub);
    clock->advance(std::chrono::minutes(10));
    const size_t beforeBen = stub.requests().size();
    flush();
    const std::vector<StubRequest> sentForBen = requestsSince(beforeBen);
    EXPECT_EQ(pushedSyncIds(sentForBen), std::vector<std::string> { "ben-note" });
    for (const StubRequest& request : sentForBen) {
        EXPECT_NE(request.path, "/api/folders") << "Anna's folder name went out: " << request.body;
        EXPECT_EQ(request.header("satoken"), kBen.token) << request.path;
    }
    EXPECT_EQ(pendingCount(), 0);

    // Anna signs in again: her two tasks go out, with her token.
    signIn(kAnna);
    EXPECT_EQ(pendingCount(), 2);
    const size_t beforeAnna = stub.requests().size();
    flush();
    const std::vector<StubRequest> sentForAnna = requestsSince(beforeAnna);
    EXPECT_EQ(pushedSyncIds(sentForAnna), std::vector<std::string> { annasNote.toStdString() });
    bool folderCreated = false;
    for (const StubRequest& request : sentForAnna) {
        EXPECT_EQ(request.header("satoken"), kAnna.token) << request.path;
        folderCreated = folderCreated || (request.path == "/api/folders" && request.json().value("name", "") == kDiary);
    }
    EXPECT_TRUE(folderCreated);
    EXPECT_EQ(pendingCount(), 0);
    EXPECT_EQ(bensNote, QStringLiteral("ben-note"));
}

TEST_F(AccountSyncTest, ARunStopsSendingOnceItsAccountIsNoLongerSignedIn)
{
    // Anna's run waits on a request when her session ends and Ben signs in: what the run had not
    // sent yet waits for her, be it her next task or the push after a note's folder.
    struct Case {
        const char* name;
        const char* heldPath;
        bool filed;
    };
    for (const Case& c : { Case { "between two tasks", "/api/api/article/sync-push", false },
             Case { "between a note's folder and its push", "/api/folders", true } }) {
        SCOPED_TRACE(c.name);
        stub.onJson("GET", "/api/folders", envelopeOf(Json::array()));
        signIn(kAnna);
        acceptFolderCreations(stub, folderIds);
        acceptArticlePushes(stub);
        std::optional<qint64> folder;
        if (c.filed) {
            // A folder the service has already: only the note's own task asks for it again.
            folder = await(db()->insert(FoldersCompanion::insert({ .name = QStringLiteral("Bound") },
                { .remoteId = std::optional<qint64>(7), .syncId = optionalText(c.name) })));
        }
        const QString first = makeNote(c.filed ? "filed-1" : "first-1", folder, "one");
        const QString second = makeNote(c.filed ? "filed-2" : "first-2", std::nullopt, "two");
        const std::shared_ptr<StubHold> held = stub.hold("POST", c.heldPath, 1);
        const size_t before = stub.requests().size();
        auto running = flushPendingSyncs(*container);
        ASSERT_TRUE(waitUntil([&held] { return held->waiting() == 1; }));

        expire();
        signIn(kBen);
        held->release();
        const SyncFlushResult result = await(std::move(running));
        EXPECT_FALSE(result.completed);
        for (const StubRequest& request : requestsSince(before)) {
            EXPECT_NE(request.header("satoken"), kBen.token) << request.path;
        }
        EXPECT_EQ(pushedSyncIds(requestsSince(before)).size(), c.filed ? 0u : 1u);

        signIn(kAnna);
        const size_t again = stub.requests().size();
        flush();
        const std::vector<StubRequest> resent = requestsSince(again);
        std::vector<std::string> expected { second.toStdString() };
        if (c.filed) {
            expected.insert(expected.begin(), first.toStdString());
        }
        EXPECT_EQ(pushedSyncIds(resent), expected);
        for (const StubRequest& request : resent) {
            EXPECT_EQ(request.header("satoken"), kAnna.token) << request.path;
        }
        expire();
    }
}

TEST_F(AccountSyncTest, ARejectionElsewhereDuringARunSendsNothingOfTheAccountWithoutItsToken)
{
    // Anna's run waits on a push when the service refuses another request of her session, and the
    // keyring answers the clear of her token late: once her token is gone her session is over, and
    // what her run had not sent goes out later, with her token, never with the device's.
    signIn(kAnna);
    acceptFolderCreations(stub, folderIds);
    acceptArticlePushes(stub);
    const std::vector<std::string> ids { "probe-1", "probe-2", "probe-3", "probe-4" };
    for (const std::string& id : ids) {
        makeNote(id.c_str(), std::nullopt, ("anna-text " + id).c_str());
    }
    const std::shared_ptr<StubHold> held = stub.hold("POST", "/api/api/article/sync-push", 1);
    const size_t before = stub.requests().size();
    auto running = flushPendingSyncs(*container);
    ASSERT_TRUE(waitUntil([&held] { return held->waiting() == 1; }));

    secure->removalsAnswerLate = true;
    stub.onJson("GET", "/api/folders", Json { { "code", 401 }, { "message", "expired" } });
    auto pulling = syncRemoteToLocal(*container);
    const QString tokenEntry = SecureKey(Stores::sessionToken).text();
    ASSERT_TRUE(waitUntil([this, &tokenEntry] { return !secure->values.contains(tokenEntry); }));
    EXPECT_NE(signedInAccount(), kAnna.id) << "her token is gone while her session goes on";

    held->release();
    const SyncFlushResult result = await(std::move(running));
    secure->release();
    await(std::move(pulling));
    EXPECT_FALSE(result.completed);
    for (const StubRequest& request : requestsSince(before)) {
        if (carries(request, "anna-text")) {
            EXPECT_EQ(request.header("satoken"), kAnna.token) << SyncFixture::metaOf(request).dump();
        }
    }
    EXPECT_EQ(pushedSyncIds(requestsSince(before)), std::vector<std::string> { ids.front() });
    for (size_t i = 1; i < ids.size(); ++i) {
        const std::optional<SyncQueueData> task = await(selectSingle<SyncQueueTable>(
            *db(), { .where = SyncQueueTable::resourceUuid == QString::fromStdString(ids[i]) }));
        ASSERT_TRUE(task) << ids[i];
        EXPECT_EQ(task->syncStatus, QStringLiteral("pending")) << ids[i];
        EXPECT_EQ(task->retryCount, 0) << ids[i];
        EXPECT_EQ(task->ownerId, kAnna.id) << ids[i];
    }

    // Her next session sends the rest with her token.
    signIn(kAnna);
    const size_t again = stub.requests().size();
    flush();
    EXPECT_EQ(pushedSyncIds(requestsSince(again)), std::vector<std::string>(ids.begin() + 1, ids.end()));
    for (const StubRequest& request : requestsSince(again)) {
        EXPECT_EQ(request.header("satoken"), kAnna.token) << request.path;
    }
}

TEST_F(AccountSyncTest, ANoteDeletedWhileNobodyIsSignedInStaysDeleted)
{
    const std::string key = "7f3a2c1e-0d4b-4e8f-9a6b-5c2d1e0f3a4b";
    const auto serveAnnasLibrary = [this, key](bool listsTheNote) {
        stub.onJson("GET", "/api/folders", envelopeOf(Json::array({ { { "id", 300 }, { "name", "Journal" } } })));
        const Json items = listsTheNote
            ? Json::array({ { { "id", "i" }, { "syncId", key }, { "articleId", 900 }, { "name", "Diary" } } })
            : Json::array();
        stub.onJson("GET", "/api/library", envelopeOf(items));
        stub.onJson("GET", "/api/user-book-read-record/list", envelopeOf(Json::array()));
        stub.on("GET", "/api/api/article/" + key + "/content.md",
            [](const StubRequest&) { return StubResponse::text("dear diary"); });
    };
    const QString noteId = QString::fromStdString(key);
    signIn(kAnna);
    serveAnnasLibrary(true);
    ASSERT_TRUE(await(syncRemoteToLocal(*container)).foldersCompleted);
    ASSERT_TRUE(liveNote(noteId));
    ASSERT_TRUE(noteFileExists(noteId));

    // After her session ended, the note is deleted on this machine.
    expire();
    QWidget host;
    host.resize(900, 700);
    auto* overlays = new OverlayHost(clock, &host);
    overlays->resize(host.size());
    NotesLibraryPageState state(PageContext { container.get(), nullptr, overlays }, &host);
    host.show();
    QCoro::Task<> deleting = state.operations()->onDeleteDoc(noteId);
    AlertDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = qobject_cast<AlertDialog*>(overlays->topModalContent())); }));
    confirm->button(1)->click();
    await(std::move(deleting));
    EXPECT_FALSE(noteFileExists(noteId));
    EXPECT_FALSE(liveNote(noteId));

    // Ben's run sends nothing of it.
    signIn(kBen);
    flush();
    EXPECT_TRUE(stub.requestsTo("/api/library/" + key).empty());

    // Anna signs in again. Her pull, while the service still lists the note, does not bring it back;
    // her run deletes it at the service with her token.
    signIn(kAnna);
    serveAnnasLibrary(true);
    stub.onJson("DELETE", "/api/library/" + key, envelopeOf(nullptr));
    ASSERT_TRUE(await(syncRemoteToLocal(*container)).foldersCompleted);
    EXPECT_FALSE(liveNote(noteId));
    EXPECT_FALSE(noteFileExists(noteId));
    flush();
    const std::vector<StubRequest> deletes = stub.requestsTo("/api/library/" + key);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes.front().method, "DELETE");
    EXPECT_EQ(deletes.front().header("satoken"), kAnna.token);
    EXPECT_TRUE(await(db()->select<ArticlesTable>({ .where = ArticlesTable::syncId == noteId })).empty());

    // Once the service no longer lists it, nothing of it comes back either.
    serveAnnasLibrary(false);
    ASSERT_TRUE(await(syncRemoteToLocal(*container)).foldersCompleted);
    EXPECT_FALSE(liveNote(noteId));
    EXPECT_FALSE(noteFileExists(noteId));
}

// A file written before queued changes named their account, opened while Ben's session is kept:
// Anna's note waits in it with its task.
class UpgradedAccountSyncTest : public AccountSyncTest {
protected:
    void seedFiles() override
    {
        const RawFile raw(storage.documents() + QStringLiteral("/kestrine/db/vellumix.sqlite"));
        raw.exec(olderFile()
            + QStringLiteral("INSERT INTO local_users (id, username, onboarding_complete) VALUES (22, '%1', 1);"
                             "INSERT INTO articles (user_id, title, source_type, file_name, sync_id) VALUES "
                             "('11', 'Diary', 'NOTE', 'anna-diary.md', 'anna-diary');")
                  .arg(QString::fromUtf8(kBen.email)));
        preferences->setSessionUserId(kBen.id);
        secure->values.insert(SecureKey(Stores::sessionToken).text(), QString::fromUtf8(kBen.token));
    }
    // The schema and the queue as the older version left them.
    virtual QString olderFile() const
    {
        return legacySchema(23)
            + QStringLiteral("INSERT INTO sync_queue (resource_type, resource_uuid, op_type) VALUES "
                             "('article', 'anna-diary', 'add');");
    }

    // Ben's run sends nothing of her diary; hers sends it, with her token only.
    void expectHerDiaryGoesOutForHerOnly()
    {
        ASSERT_EQ(signedInAccount(), kBen.id);
        await(LocalNoteFileStore(notesFolder())
                  .save(QStringLiteral("anna-diary"), QStringLiteral("anna-text of her diary")));
        acceptFolderCreations(stub, folderIds);
        acceptArticlePushes(stub);

        const size_t beforeBen = stub.requests().size();
        flush();
        for (const StubRequest& request : requestsSince(beforeBen)) {
            EXPECT_FALSE(carries(request, "anna-text")) << "Ben's run sent her diary: " << request.path;
        }
        EXPECT_TRUE(pushedSyncIds(requestsSince(beforeBen)).empty());

        signIn(kAnna);
        const size_t beforeAnna = stub.requests().size();
        flush();
        EXPECT_EQ(pushedSyncIds(requestsSince(beforeAnna)), std::vector<std::string> { "anna-diary" });
        for (const StubRequest& request : requestsSince(beforeAnna)) {
            EXPECT_EQ(request.header("satoken"), kAnna.token) << request.path;
        }
    }
};

TEST_F(UpgradedAccountSyncTest, AQueuedNoteOfAnOlderFileGoesOutForTheAccountThatWroteIt)
{
    expectHerDiaryGoesOutForHerOnly();
}

// A file the earlier form of upgrade step 24 wrote while Ben's session was kept: it gave her
// diary's task to him.
class EarlierStepAccountSyncTest : public UpgradedAccountSyncTest {
protected:
    QString olderFile() const override
    {
        return legacySchema(24)
            + QStringLiteral("INSERT INTO sync_queue (resource_type, resource_uuid, op_type, owner_id) VALUES "
                             "('article', 'anna-diary', 'add', 22);");
    }
};

TEST_F(EarlierStepAccountSyncTest, ANoteTheEarlierUpgradeGaveToAnotherAccountGoesOutForItsOwn)
{
    expectHerDiaryGoesOutForHerOnly();
}

TEST(AccountSync, ARunTakesATaskOfNoAccountOutOfTheQueueOrGivesItToTheAccountItsNoteNames)
{
    // Tasks whose account is not known (queued before tasks had one, with nobody's session kept).
    // The local learner's note names no account: its change stays on this machine and leaves the
    // queue, the note stays. A note that a pull has named for the signed-in account since is that
    // account's: its change goes out in the same run.
    SyncFixture f;
    f.acceptPushes();
    const auto queueForNobody = [&f](const char* syncId, std::optional<QString> userId) {
        const qint64 id = f.addNote(QString::fromUtf8(syncId), std::nullopt);
        await(f.db->update(
            ArticlesCompanion { .userId = userId, .syncId = optionalText(syncId) }, ArticlesTable::id == id));
        await(f.db->executeRaw(QStringLiteral("INSERT INTO sync_queue (resource_type, resource_uuid, op_type) "
                                              "VALUES ('article', ?, 'add')"),
            { QString::fromUtf8(syncId) }, TableSet { QStringLiteral("sync_queue") }));
        return id;
    };
    const qint64 learners = queueForNobody("learners", std::nullopt);
    queueForNobody("named", optionalText("7"));
    const qint64 own = f.addNote(QStringLiteral("own"), std::nullopt);
    await(enqueueArticleChange(*f.container, own, QStringLiteral("add"), test::learnerGuardOf(*f.container)));
    const SyncFlushResult result = f.flush();
    EXPECT_TRUE(result.allDone());
    EXPECT_EQ(result.done, 2);
    EXPECT_EQ(result.removed, 1);
    std::vector<std::string> pushed;
    for (const StubRequest& push : f.pushes()) {
        pushed.push_back(SyncFixture::metaOf(push).value("syncId", ""));
    }
    EXPECT_EQ(std::count(pushed.begin(), pushed.end(), "learners"), 0);
    EXPECT_EQ(std::count(pushed.begin(), pushed.end(), "named"), 1);
    for (const SyncQueueData& task : f.tasks()) {
        EXPECT_NE(task.resourceUuid, QStringLiteral("learners"));
        EXPECT_EQ(task.ownerId, std::optional<qint64>(7)) << task.resourceUuid.toStdString();
    }
    EXPECT_EQ(f.article(learners).syncId, optionalText("learners")) << "the note stays";
}

} // namespace
} // namespace kestrine::test
