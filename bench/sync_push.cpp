// What pushing the library costs: 1 000 queued notes (2 KB of text each) sent to a service on
// loopback that answers at once, in 20 flushes of 50. Also printed: the tasks sent per second and
// the share of the flushes spent outside the wait for the network (an interceptor of the client
// times every transfer from its request to its answer, and keeps the forms it sent).
//
// The floor is the same work done by hand after each flush: the round's queue rows read, then for
// each task its article row and its note file read, the very form the flush sent posted again to
// the same service by a plain cpp-httplib client on one kept-alive connection, and the queue row
// booked as sent in a transaction of its own (through the sqlite3 C API on a connection of its own,
// with the database's own settings). The storage root lies in memory (/dev/shm, where there is
// one): on a disk the floor is mostly the waits to write each booking, whose processor time moved
// threefold with the other traffic of a shared machine. The service runs in a process of its own, so
// that the ratio, of the medians of this process's processor time with flush and floor in turns,
// counts the client side alone. Above its floor the flush hops for each task from this thread to
// the database thread, the thread pool and the network thread and back, through Qt's event loops
// and network stack. The goal, a little above what the machine that set it saw: below 15 (9.4 to
// 12.4 there, about 1.4 ms against 0.13 ms a task; the wall-time ratio, 6 to 8, is printed too).
#include "bench_cpu_time.h"
#include "bench_stats.h"
#include "core/network/network_providers.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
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
#include <QFile>
#include <QTemporaryDir>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kestrine;
using kestrine::bench::median;
using kestrine::bench::processCpuMs;

namespace {

constexpr int kRounds = 20;
constexpr int kPerRound = 50;
constexpr int kNotes = kRounds * kPerRound;

// One request's form as the client sent it: its two parts.
struct SentForm {
    std::string meta;
    std::string file;
};

// Times each transfer of the client, request to answer, and keeps the forms it sent.
class TransferTimer final : public HttpInterceptor {
public:
    QCoro::Task<> onRequest(HttpRequest& request) override
    {
        if (const auto* form = std::get_if<MultipartForm>(&request.body)) {
            SentForm sent;
            for (const MultipartPart& part : *form) {
                (part.name == QLatin1String("meta") ? sent.meta : sent.file) = part.data.toStdString();
            }
            forms.push_back(std::move(sent));
        }
        _started.restart();
        co_return;
    }
    QCoro::Task<> onResponse(const HttpRequest&, HttpResponse&) override
    {
        _waitedNs += _started.nsecsElapsed();
        co_return;
    }
    double waitedMs() const { return double(_waitedNs) / 1e6; }

    std::vector<SentForm> forms;

private:
    QElapsedTimer _started;
    qint64 _waitedNs = 0;
};

// The service, a cpp-httplib server in a process of its own: the processor time of this process is
// then the client side's alone, the flush's or the floor's, without the service's work for either.
struct ServiceProcess {
    pid_t pid = -1;
    int port = 0;
    // Closing it stops the service; the service then writes the requests it answered to `answers`.
    int stop = -1;
    int answers = -1;
};

// Forked before this process starts any thread.
ServiceProcess startService()
{
    int toService[2];
    int fromService[2];
    if (::pipe(toService) != 0 || ::pipe(fromService) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(toService[1]);
        ::close(fromService[0]);
        httplib::Server server;
        std::atomic<int> received { 0 };
        server.Post(
            "/api/api/article/sync-push", [&received](const httplib::Request& request, httplib::Response& response) {
                ++received;
                const auto meta = nlohmann::json::parse(request.get_file_value("meta").content);
                const nlohmann::json reply { { "code", 200 },
                    { "data",
                        { { "syncId", meta.value("syncId", "") }, { "version", 1 }, { "articleId", nullptr } } } };
                // With its charset named the answer is not one cpp-httplib compresses: a stub's brotli
                // at its highest quality would cost more than the rest of its work.
                response.set_content(reply.dump(), "application/json; charset=utf-8");
            });
        // Answers go out in one piece: with Nagle on, the body would wait for the ack of the head.
        server.set_tcp_nodelay(true);
        // A connection serves on as a web server's would (cpp-httplib closes it after 5 requests).
        server.set_keep_alive_max_count(1000);
        const int port = server.bind_to_any_port("127.0.0.1");
        (void)!::write(fromService[1], &port, sizeof port);
        std::thread watching([&server, in = toService[0]] {
            char byte = 0;
            while (::read(in, &byte, 1) > 0) { }
            server.stop();
        });
        server.listen_after_bind();
        watching.join();
        const int answered = received.load();
        (void)!::write(fromService[1], &answered, sizeof answered);
        ::_exit(0);
    }
    ::close(toService[0]);
    ::close(fromService[1]);
    ServiceProcess service { pid, 0, toService[1], fromService[0] };
    if (pid < 0 || ::read(service.answers, &service.port, sizeof service.port) != sizeof service.port) {
        std::fprintf(stderr, "the service did not start\n");
        std::exit(1);
    }
    return service;
}

// Stops the service; the requests it answered.
int stopService(ServiceProcess& service)
{
    ::close(service.stop);
    int answered = -1;
    if (::read(service.answers, &answered, sizeof answered) != sizeof answered) {
        answered = -1;
    }
    ::close(service.answers);
    ::waitpid(service.pid, nullptr, 0);
    return answered;
}

// The account the bench signs in as and queues for.
constexpr qint64 kBenchAccount = 7;

class SyncBenchSession final : public SessionController {
public:
    QCoro::Task<SessionSnapshot> build() override
    {
        UserSession user;
        user.setId(kBenchAccount);
        user.username = QStringLiteral("bench");
        user.onboardingComplete = true;
        co_return SessionSnapshot::of(user);
    }
};

// Writes notes [from, to) with their rows and queues each to be sent.
QCoro::Task<> seed(std::shared_ptr<AppDatabase> db, QString notesFolder, int from, int to)
{
    const LocalNoteFileStore notes(notesFolder);
    const SyncQueueStore queue(db, std::make_shared<SystemClock>());
    const QString body = QStringLiteral("A paragraph of a reading note, with a few words to look up. ").repeated(32);
    for (int i = from; i < to; ++i) {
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

// A task as the floor finds it, looked up before its clock starts.
struct RawTask {
    qint64 queueId = 0;
    qint64 lastModifyAt = 0;
    QByteArray syncId;
    QByteArray path;
    SentForm form;
};

void checkSqlite(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// Steps a prepared statement to its end, reading every cell; the statement is reset for reuse.
qint64 rawStep(sqlite3* db, sqlite3_stmt* statement)
{
    qint64 cells = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            cells += sqlite3_column_type(statement, i) == SQLITE_TEXT ? sqlite3_column_bytes(statement, i)
                                                                      : sqlite3_column_int64(statement, i);
        }
    }
    checkSqlite(rc, db);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return cells;
}

// The round's tasks, each with its queue row, its note file and the form the flush sent for it.
std::vector<RawTask> rawTasks(
    sqlite3* db, const QString& notesFolder, int from, int to, const std::vector<SentForm>& forms)
{
    std::map<std::string, SentForm> bySyncId;
    for (const SentForm& form : forms) {
        bySyncId[nlohmann::json::parse(form.meta).value("syncId", "")] = form;
    }
    sqlite3_stmt* statement = nullptr;
    checkSqlite(sqlite3_prepare_v2(
                    db, "SELECT id, last_modify_at FROM sync_queue WHERE resource_uuid = ?", -1, &statement, nullptr),
        db);
    std::vector<RawTask> tasks;
    for (int i = from; i < to; ++i) {
        RawTask task;
        task.syncId = QStringLiteral("note-%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
        task.path = QFile::encodeName(QDir(notesFolder).filePath(QString::fromUtf8(task.syncId) + ".md"));
        task.form = bySyncId[task.syncId.toStdString()];
        sqlite3_bind_text(statement, 1, task.syncId.constData(), int(task.syncId.size()), SQLITE_STATIC);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            task.queueId = sqlite3_column_int64(statement, 0);
            task.lastModifyAt = sqlite3_column_int64(statement, 1);
        }
        sqlite3_reset(statement);
        tasks.push_back(std::move(task));
    }
    sqlite3_finalize(statement);
    return tasks;
}

// The floor: what the flush must do for each task, by hand. Reads the round's queue rows, then for
// each task its article row and its note file, posts its form with a plain client on one kept-alive
// connection, and books the queue row as sent in a transaction of its own (the flush's durability:
// the database's own settings on a connection of its own). Returns the tasks sent.
int rawFlush(sqlite3* db, httplib::Client& client, const std::vector<RawTask>& tasks)
{
    sqlite3_stmt* due = nullptr;
    sqlite3_stmt* article = nullptr;
    sqlite3_stmt* booking = nullptr;
    checkSqlite(sqlite3_prepare_v2(db, "SELECT * FROM sync_queue WHERE owner_id = ? AND id BETWEEN ? AND ? ORDER BY id",
                    -1, &due, nullptr),
        db);
    checkSqlite(sqlite3_prepare_v2(db, "SELECT * FROM articles WHERE sync_id = ? LIMIT 2", -1, &article, nullptr), db);
    checkSqlite(sqlite3_prepare_v2(db,
                    "UPDATE sync_queue SET sync_status = 'success', error_msg = NULL WHERE id = ? AND "
                    "last_modify_at = ?",
                    -1, &booking, nullptr),
        db);
    sqlite3_bind_int64(due, 1, kBenchAccount);
    sqlite3_bind_int64(due, 2, tasks.front().queueId);
    sqlite3_bind_int64(due, 3, tasks.back().queueId);
    qint64 sink = rawStep(db, due);
    int sent = 0;
    std::string content;
    for (const RawTask& task : tasks) {
        sqlite3_bind_text(article, 1, task.syncId.constData(), int(task.syncId.size()), SQLITE_STATIC);
        sink += rawStep(db, article);
        content.clear();
        if (const int fd = ::open(task.path.constData(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            char buffer[16384];
            for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
                content.append(buffer, size_t(got));
            }
            ::close(fd);
        }
        const httplib::MultipartFormDataItems items {
            { "meta", task.form.meta, "", "" },
            { "file", content, "content.md", "application/octet-stream" },
        };
        const httplib::Result result = client.Post("/api/api/article/sync-push", items);
        if (!result || result->status != 200 || result->body.empty()) {
            continue;
        }
        sqlite3_bind_int64(booking, 1, task.queueId);
        sqlite3_bind_int64(booking, 2, task.lastModifyAt);
        rawStep(db, booking);
        sent += sqlite3_changes(db) == 1 ? 1 : 0;
    }
    sqlite3_finalize(due);
    sqlite3_finalize(article);
    sqlite3_finalize(booking);
    return sink > 0 ? sent : -1;
}

} // namespace

int main(int argc, char** argv)
{
    ServiceProcess service = startService();
    const int port = service.port;
    QCoreApplication app(argc, argv);
    // The storage root in memory where the system has one: the disk's other traffic then moves
    // neither side's waits for it (the floor is mostly those waits, the flush much less).
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
            ? QStringLiteral("/dev/shm/bench_sync_push-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/bench_sync_push-XXXXXX"));
    QDir(dir.path()).mkpath(QStringLiteral("Documents"));
    const std::shared_ptr<PlatformFolders> folders
        = std::make_shared<FixedPlatformFolders>(dir.filePath(QStringLiteral("Documents")), dir.path(), dir.path());
    const auto paths = std::make_shared<AppPaths>(folders);

    auto db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("vellumix.sqlite")));
    const QString notesFolder = QCoro::waitFor(paths->notes());

    auto client = createPlainHttpClient(
        QStringLiteral("http://127.0.0.1:%1/api").arg(port), TransferLimits {}, kMaxServiceAnswerBytes);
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

    sqlite3* raw = nullptr;
    checkSqlite(sqlite3_open(dir.filePath(QStringLiteral("vellumix.sqlite")).toUtf8().constData(), &raw), raw);
    httplib::Client plain("127.0.0.1", port);
    plain.set_keep_alive(true);
    plain.set_tcp_nodelay(true);
    // Asks for the answers in the codings the application's client accepts, so that both get the
    // same bytes back.
    plain.set_default_headers({ { "Accept-Encoding", "gzip, deflate, br" } });

    std::vector<double> flushWall;
    std::vector<double> flushCpu;
    std::vector<double> rawWall;
    std::vector<double> rawCpu;
    double flushTotalMs = 0;
    for (int round = 0; round < kRounds; ++round) {
        QCoro::waitFor(seed(db, notesFolder, round * kPerRound, (round + 1) * kPerRound));
        timer->forms.clear();
        QElapsedTimer wall;
        wall.start();
        double cpuStart = processCpuMs();
        const SyncFlushResult result = QCoro::waitFor(flushPendingSyncs(container));
        flushCpu.push_back(processCpuMs() - cpuStart);
        flushWall.push_back(double(wall.nsecsElapsed()) / 1e6);
        flushTotalMs += flushWall.back();
        if (result.done != kPerRound || timer->forms.size() != size_t(kPerRound)) {
            std::fprintf(stderr, "wrong result: %d done, %zu sent\n", result.done, timer->forms.size());
            return 1;
        }
        const std::vector<RawTask> tasks
            = rawTasks(raw, notesFolder, round * kPerRound, (round + 1) * kPerRound, timer->forms);
        wall.restart();
        cpuStart = processCpuMs();
        const int posted = rawFlush(raw, plain, tasks);
        rawCpu.push_back(processCpuMs() - cpuStart);
        rawWall.push_back(double(wall.nsecsElapsed()) / 1e6);
        if (posted != kPerRound) {
            std::fprintf(stderr, "the plain client sent %d of %d\n", posted, kPerRound);
            return 1;
        }
    }
    plain.stop();
    sqlite3_close(raw);
    if (const int answered = stopService(service); answered != 2 * kNotes) {
        std::fprintf(stderr, "wrong result: the service answered %d requests\n", answered);
        return 1;
    }
    QCoro::waitFor(db->close());
    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    std::printf("flushes of %d notes in all: %.0f ms, network wait %.0f ms\n", kNotes, flushTotalMs, timer->waitedMs());
    std::printf(
        "share outside the network wait = %.0f %%\n", 100.0 * (flushTotalMs - timer->waitedMs()) / flushTotalMs);
    std::printf("tasks per second = %.0f\n", kNotes / (flushTotalMs / 1000.0));
    std::printf("%d rounds of %d in turns (medians: processor time of the process, wall time):\n"
                "  flush                                          %6.1f ms, %6.1f ms\n"
                "  the same reads, requests and bookings by hand  %6.1f ms, %6.1f ms\n",
        kRounds, kPerRound, median(flushCpu), median(flushWall), median(rawCpu), median(rawWall));
    std::printf("wall-time ratio = %.2f\n", median(flushWall) / median(rawWall));
    std::printf("flush of %d tasks / the same work by hand = %.2f (goal: below 15); %.1f ms against %.1f ms\n",
        kPerRound, median(flushCpu) / median(rawCpu), median(flushCpu), median(rawCpu));
    return 0;
}
