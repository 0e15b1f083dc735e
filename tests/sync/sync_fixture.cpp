/*
 * Runs sync flushes and pulls against a stub service and reads the outcome back from the local
 * database. The free functions register stub answers on whichever stub they are given, and the
 * fixture's members apply them to its own. An answer has to be registered before the flush that
 * needs it. The row readers query the database directly, so a test waits for its flush, or for
 * settle(), before it trusts what they return.
 */
#include "sync/sync_fixture.h"

#include "core/persistence/single_row.h"

#include <gtest/gtest.h>

namespace kestrine::test {

Json envelopeOf(const Json& data)
{
    return Json { { "code", 200 }, { "message", "ok" }, { "data", data } };
}

SyncFixture::SyncFixture(std::optional<SessionSnapshot> session)
    : NotesFixture(std::move(session))
{
}

void acceptFolderCreations(ServiceStub& stub, std::shared_ptr<std::atomic<int>> ids)
{
    stub.on("POST", "/api/folders", [ids](const StubRequest& request) {
        const Json body = request.json();
        // fetch_add returns the value before the increment, so a counter starting at 100 gives 100
        // to the first folder and 101 to the second.
        Json folder { { "id", ids->fetch_add(1) }, { "name", body.value("name", "") } };
        folder["syncId"] = body.contains("clientSyncId") ? body["clientSyncId"] : Json(nullptr);
        return StubResponse::json(envelopeOf(folder));
    });
}

void acceptArticlePushes(ServiceStub& stub, std::optional<qint64> articleId)
{
    stub.on("POST", "/api/api/article/sync-push", [articleId](const StubRequest& request) {
        const Json meta = SyncFixture::metaOf(request);
        Json reply { { "syncId", meta.value("syncId", "") }, { "version", 1 }, { "lastModifiedAt", nullptr } };
        reply["articleId"] = articleId ? Json(*articleId) : Json(nullptr);
        return StubResponse::json(envelopeOf(reply));
    });
}

void SyncFixture::acceptFolders()
{
    acceptFolderCreations(stub, folderIds);
}

Json SyncFixture::metaOf(const StubRequest& push)
{
    for (const StubPart& part : push.parts) {
        if (part.name == "meta") {
            return Json::parse(part.content);
        }
    }
    // A push without a meta part gives a null Json, not an empty object.
    return Json();
}

void SyncFixture::acceptPushes(std::optional<qint64> articleId)
{
    acceptArticlePushes(stub, articleId);
}

void SyncFixture::failPushes(int status)
{
    stub.onJson("POST", "/api/api/article/sync-push", Json { { "message", "down" } }, status);
}

SyncFlushResult SyncFixture::flush()
{
    return await(flushPendingSyncs(*container));
}

SyncPullResult SyncFixture::pull()
{
    return await(syncRemoteToLocal(*container));
}

void SyncFixture::settle()
{
    const std::shared_ptr<SyncQueueCoordinator> coordinator = container->read(syncQueueCoordinatorProvider);
    // Both flags have to be clear in the same poll. A timeout fails the test but does not stop it.
    EXPECT_TRUE(waitUntil([&coordinator] { return !coordinator->isFlushing() && !coordinator->isPulling(); }));
}

std::vector<SyncQueueData> SyncFixture::tasks()
{
    return await(db->select<SyncQueueTable>({ .orderBy = { SyncQueueTable::id.asc() } }));
}

SyncQueueData SyncFixture::task(const QString& type, const QString& uuid)
{
    const std::optional<SyncQueueData> row = await(selectSingle<SyncQueueTable>(
        *db, { .where = SyncQueueTable::resourceType == type && SyncQueueTable::resourceUuid == uuid }));
    EXPECT_TRUE(row.has_value()) << type.toStdString() << " " << uuid.toStdString();
    // A missing row is reported above, and a default row keeps the caller's remaining checks
    // running.
    return row.value_or(SyncQueueData {});
}

Folder SyncFixture::folder(qint64 id)
{
    // Unlike task(), a missing row throws here, through value() on an empty optional.
    return await(selectSingle<FoldersTable>(*db, { .where = FoldersTable::id == id })).value();
}

Article SyncFixture::article(qint64 id)
{
    return await(selectSingle<ArticlesTable>(*db, { .where = ArticlesTable::id == id })).value();
}

int SyncFixture::refreshCounter()
{
    return container->read(notesRefreshCounter);
}

} // namespace kestrine::test
