#pragma once

// Two accounts on one device: the real session (its store, its controller and the shared client
// that puts the token on every request) against the loopback stub, which records each request with
// the token it carried.
#include "network/network_fixture.h"
#include "persistence/database_fixture.h"
#include "sync/sync_fixture.h"

#include "core/persistence/persistence_providers.h"
#include "core/persistence/single_row.h"
#include "core/persistence/tables/study_tables.h"
#include "core/session/account_guard.h"
#include "features/sync/data/sync_center.h"

#include <QFile>

#include <algorithm>

namespace kestrine::test {

struct Account {
    const char* email;
    qint64 id;
    const char* token;
};
inline const Account kAnna { "anna@example.com", 11, "token-anna" };
inline const Account kBen { "ben@example.com", 22, "token-ben" };

// Anna's word card "anna card" on her document.
inline QCoro::Task<qint64> insertAnnasCard(AppDatabase& db, QString document, QString notebook)
{
    return db.insert(StudyCardsCompanion::insert({ .id = QStringLiteral("anna-card"),
        .documentId = std::move(document),
        .notebookId = std::move(notebook),
        .ownerId = kAnna.id,
        .kind = QStringLiteral("word"),
        .quote = QStringLiteral("anna card"),
        .answer = QStringLiteral("anna answer"),
        .contextText = QStringLiteral("anna reads"),
        .startOffset = 0,
        .origin = QStringLiteral("manual") }));
}

class AccountSyncTest : public NetworkTest {
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        stub.onJson("POST", "/api/auth/anonymous-token", envelopeOf(Json { { "token", "anon-token" } }));
        stub.onJson("POST", "/api/auth/bind-anonymous", envelopeOf(nullptr));
        stub.on("POST", "/api/auth/login", [](const StubRequest& request) {
            const Account& who = request.json().value("email", "") == kAnna.email ? kAnna : kBen;
            return StubResponse::json(envelopeOf(Json { { "token", who.token }, { "userId", who.id },
                { "username", who.email }, { "onboardingComplete", true } }));
        });
        seedFiles();
        makeContainer(stub.origin() + QStringLiteral("/api"), extraProviders());
        ASSERT_TRUE(waitUntil([this] { return container->read(sessionControllerProvider).hasValue(); }));
    }
    // What the machine holds before the application starts.
    virtual void seedFiles() { }
    // Providers of the test's own (platform fakes for screens).
    virtual std::vector<ProviderOverride> extraProviders() { return {}; }

    std::shared_ptr<AppDatabase> db() { return container->read(appDatabaseProvider); }
    qint64 signedInAccount() { return container->read(learnerGuardProvider).ownerId(); }

    void signIn(const Account& who)
    {
        await(container->notifier(sessionControllerProvider)
                  .login(QString::fromUtf8(who.email), QStringLiteral("captcha"), QStringLiteral("password")));
        ASSERT_EQ(signedInAccount(), who.id);
    }

    // The service answers the next library pull that the session is over.
    void expire()
    {
        stub.onJson("GET", "/api/folders", Json { { "code", 401 }, { "message", "expired" } });
        await(syncRemoteToLocal(*container));
        ASSERT_TRUE(waitUntil([this] {
            const std::optional<SessionSnapshot> session = container->read(sessionControllerProvider).valueOrNull();
            return session && !session->isSignedIn();
        }));
    }

    // A folder made by whoever is using the library now, queued as the create dialog queues it.
    qint64 makeFolder(const char* name)
    {
        const qint64 folder = await(db()->insert(FoldersCompanion::insert(
            { .name = QString::fromUtf8(name) }, { .userId = QString::number(signedInAccount()) })));
        await(enqueueFolderChange(*container, folder, QStringLiteral("add"), test::learnerGuardOf(*container)));
        settle();
        return folder;
    }

    // A note written and saved in the editor: its file, its row and its task.
    QString makeNote(const char* noteId, std::optional<qint64> folder, const char* text)
    {
        const QString id = QString::fromUtf8(noteId);
        await(LocalNoteFileStore(notesFolder()).save(id, QString::fromUtf8(text)));
        const qint64 row = await(db()->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
            { .userId = QString::number(signedInAccount()),
                .title = std::optional<QString>(id),
                .fileName = std::optional<QString>(id + QStringLiteral(".md")),
                .folderId = folder,
                .syncId = std::optional<QString>(id) })));
        await(enqueueArticleChange(*container, row, QStringLiteral("add"), test::learnerGuardOf(*container)));
        return id;
    }

    QString notesFolder() { return await(container->read(appPathsProvider)->notes()); }
    bool noteFileExists(const QString& noteId)
    {
        return QFile::exists(notesFolder() + QLatin1Char('/') + noteId + QStringLiteral(".md"));
    }
    std::optional<Article> liveNote(const QString& syncId)
    {
        return await(selectSingle<ArticlesTable>(
            *db(), { .where = ArticlesTable::syncId == syncId && ArticlesTable::deletedAt.isNull() }));
    }

    SyncFlushResult flush()
    {
        const SyncFlushResult result = await(flushPendingSyncs(*container));
        settle();
        return result;
    }
    void settle()
    {
        const std::shared_ptr<SyncQueueCoordinator> coordinator = container->read(syncQueueCoordinatorProvider);
        ASSERT_TRUE(waitUntil([&coordinator] { return !coordinator->isFlushing() && !coordinator->isPulling(); }));
    }
    int pendingCount() { return await(container->read(syncCenterProvider)->snapshot()).pendingCount; }

    // The requests the stub received from the `mark`-th on.
    std::vector<StubRequest> requestsSince(size_t mark) const
    {
        const std::vector<StubRequest> all = stub.requests();
        return std::vector<StubRequest>(all.begin() + qsizetype(std::min(mark, all.size())), all.end());
    }
    // Whether the request's body, or one of its parts, holds `text`.
    static bool carries(const StubRequest& request, const std::string& text)
    {
        return request.body.find(text) != std::string::npos
            || std::any_of(request.parts.begin(), request.parts.end(),
                [&text](const StubPart& part) { return part.content.find(text) != std::string::npos; });
    }
    static std::vector<std::string> pushedSyncIds(const std::vector<StubRequest>& requests)
    {
        std::vector<std::string> ids;
        for (const StubRequest& request : requests) {
            if (request.path == "/api/api/article/sync-push") {
                ids.push_back(SyncFixture::metaOf(request).value("syncId", ""));
            }
        }
        return ids;
    }

    ServiceStub stub;
    std::shared_ptr<std::atomic<int>> folderIds = std::make_shared<std::atomic<int>>(500);
};

} // namespace kestrine::test
