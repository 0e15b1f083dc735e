// What pushing the library costs: 1 000 queued notes (2 KB of text each) sent by one flush to a
// service on loopback that answers at once. Prints the tasks sent per second (goal: above 100) and
// the share of the flush spent outside the wait for the network (an interceptor of the client
// times every transfer from its request to its answer).
#include "core/async/async_providers.h"
#include "core/network/network_providers.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/storage/app_paths.h"
#include "core/storage/platform_folders.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/notes/data/local_note_file_store.h"
#include "features/sync/data/sync_queue_store.h"
#include "features/sync/sync_providers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace kestrine;

namespace {

constexpr int kNotes = 1'000;

// Times each transfer of the client, request to answer.
class TransferTimer final : public HttpInterceptor {
public:
    QCoro::Task<> onRequest(HttpRequest&) override
    {
        _started.restart();
        co_return;
    }
    QCoro::Task<> onResponse(const HttpRequest&, HttpResponse&) override
    {
        _waitedNs += _started.nsecsElapsed();
        co_return;
    }
    double waitedMs() const { return double(_waitedNs) / 1e6; }

private:
    QElapsedTimer _started;
    qint64 _waitedNs = 0;
};

// The account the bench signs in as and queues for.
constexpr qint64 kBenchAccount = 7;

class SyncBenchSession final : public SessionController {
public:
    QCoro::Task<SessionSnapshot> build() override
    {
        UserSession user;
        user.id = kBenchAccount;
        user.username = QStringLiteral("bench");
        user.onboardingComplete = true;
        co_return SessionSnapshot::of(user);
    }
};

QCoro::Task<> seed(std::shared_ptr<AppDatabase> db, QString notesFolder)
{
    const LocalNoteFileStore notes(notesFolder);
    const SyncQueueStore queue(db, std::make_shared<SystemClock>());
    const QString body = QStringLiteral("A paragraph of a reading note, with a few words to look up. ").repeated(32);
    for (int i = 0; i < kNotes; ++i) {
        const QString id = QStringLiteral("note-%1").arg(i, 4, 10, QLatin1Char('0'));
        auto saving = notes.save(id, QStringLiteral("# Note %1\n\n").arg(i) + body);
        co_await std::move(saving);
        auto inserting = db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
            { .title = std::optional<QString>(QStringLiteral("Note %1").arg(i)),
                .fileName = std::optional<QString>(id + QStringLiteral(".md")),
                .syncId = std::optional<QString>(id) }));
        const qint64 row = co_await std::move(inserting);
        auto enqueueing = queue.enqueueArticle(row, QStringLiteral("add"), kBenchAccount);
        co_await std::move(enqueueing);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Documents"));
    const std::shared_ptr<PlatformFolders> folders
        = std::make_shared<FixedPlatformFolders>(dir.filePath(QStringLiteral("Documents")), dir.path(), dir.path());
    const auto paths = std::make_shared<AppPaths>(folders);

    httplib::Server server;
    std::atomic<int> received { 0 };
    server.Post(
        "/api/api/article/sync-push", [&received](const httplib::Request& request, httplib::Response& response) {
            ++received;
            const auto meta = nlohmann::json::parse(request.get_file_value("meta").content);
            const nlohmann::json reply { { "code", 200 },
                { "data", { { "syncId", meta.value("syncId", "") }, { "version", 1 }, { "articleId", nullptr } } } };
            response.set_content(reply.dump(), "application/json");
        });
    // Answers go out in one piece: with Nagle on, the body would wait for the ack of the head.
    server.set_tcp_nodelay(true);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });

    auto db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("vellumix.sqlite")));
    QCoro::waitFor(seed(db, QCoro::waitFor(paths->notes())));

    auto client = createPlainHttpClient(QStringLiteral("http://127.0.0.1:%1/api").arg(port), TransferLimits {});
    auto timer = std::make_shared<TransferTimer>();
    client->addInterceptor(timer);
    ProviderContainer container({
        platformFoldersProvider.overrideWithValue(folders),
        appPathsProvider.overrideWithValue(paths),
        appDatabaseProvider.overrideWithValue(db),
        dioProvider.overrideWithValue(client),
        sessionControllerProvider.overrideWith([] { return std::make_unique<SyncBenchSession>(); }),
    });
    QCoro::waitFor(container.future(sessionControllerProvider));

    QElapsedTimer total;
    total.start();
    const SyncFlushResult result = QCoro::waitFor(flushPendingSyncs(container));
    const double ms = double(total.nsecsElapsed()) / 1e6;
    server.stop();
    serving.join();
    if (result.done != kNotes || received.load() != kNotes) {
        std::fprintf(stderr, "wrong result: %d done, %d received\n", result.done, received.load());
        return 1;
    }
    QCoro::waitFor(db->close());
    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    std::printf("flush of %d notes: %.0f ms, network wait %.0f ms\n", kNotes, ms, timer->waitedMs());
    std::printf("share outside the network wait = %.0f %%\n", 100.0 * (ms - timer->waitedMs()) / ms);
    std::printf("tasks per second = %.0f (goal: above 100)\n", kNotes / (ms / 1000.0));
    return 0;
}
