#pragma once

#include "features/sync/data/sync_queue_coordinator.h"
#include "features/sync/sync_providers.h"
#include "notes/notes_fixture.h"
#include "support/app_harness.h"

#include <atomic>
#include <memory>
#include <optional>

namespace kestrine::test {

// A text written in a test's source as the value of an optional column.
inline std::optional<QString> optionalText(const char* text)
{
    return QString::fromUtf8(text);
}

// A signed-in notes library (user 7) with the sync routines on its container, and a service stub
// that accepts folder creations and article pushes unless a test answers otherwise.
struct SyncFixture : NotesFixture {
    explicit SyncFixture(std::optional<SessionSnapshot> session = signedInSession());

    // Folder creations answer with id 100, 101, ... and the client's sync id.
    void acceptFolders();
    // Pushes answer with the pushed sync id and the given article id (none: null).
    void acceptPushes(std::optional<qint64> articleId = std::nullopt);
    void failPushes(int status = 500);

    SyncFlushResult flush();
    SyncPullResult pull();
    // Lets the flushes that enqueues started in the background end.
    void settle();

    std::vector<SyncQueueData> tasks();
    SyncQueueData task(const QString& type, const QString& uuid);
    Folder folder(qint64 id);
    Article article(qint64 id);
    int refreshCounter();
    // The article pushes the stub received.
    std::vector<StubRequest> pushes() const { return stub.requestsTo("/api/api/article/sync-push"); }
    static Json metaOf(const StubRequest& push);

    std::shared_ptr<std::atomic<int>> folderIds = std::make_shared<std::atomic<int>>(100);
};

Json envelopeOf(const Json& data);

// Folder creations answer with the next of `ids` and the client's sync id.
void acceptFolderCreations(ServiceStub& stub, std::shared_ptr<std::atomic<int>> ids);
// Pushes answer with the pushed sync id and the given article id (none: null).
void acceptArticlePushes(ServiceStub& stub, std::optional<qint64> articleId = std::nullopt);

} // namespace kestrine::test
