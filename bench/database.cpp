// How much the typed database layer costs over raw SQLite: 10 000 notes-library rows inserted in one
// batch and read back as records, once through AppDatabase (worker thread, insert records, typed
// select) and once through the sqlite3 C API by hand into the same records, on a connection opened
// the way the layer opens its own (multi-thread mode, the same pragmas). Both ways store Unix
// seconds and read back local times through QDateTime, which converts through the C library; like
// the program, the benchmark names the system's zone file in TZ before anything runs
// (platform/system_time_zone.h), so neither way looks at the zone file for every conversion. The
// goal: the layer costs less than 1.3 times the raw way, which the layer meets through Qt's public
// conversions alone. Latest figures in docs/benchmarks.md. Run it from an optimised build; it says
// which build it ran in.
#include "bench_stats.h"
#include "core/persistence/app_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kestrine;
using kestrine::bench::median;

namespace {

constexpr int kRows = 10'000;

struct Source {
    QString title;
    QString fileName;
    QString syncId;
    QDateTime created;
    qint64 folderId;
};

const std::vector<Source>& sources()
{
    static const std::vector<Source> rows = [] {
        std::vector<Source> result;
        const QDateTime start = QDateTime::currentDateTime();
        for (int i = 0; i < kRows; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            result.push_back({ QStringLiteral("Note %1 about reading and learning").arg(i), id + QStringLiteral(".md"),
                id, start.addSecs(-i), i % 17 });
        }
        return result;
    }();
    return rows;
}

constexpr int kRounds = 15;

// One round's wall-clock time and the CPU time of the whole process (every thread) meanwhile.
struct Round {
    double ms = 0;
    double cpuMs = 0;
};

// Measures from its construction.
class RoundTimer final {
public:
    RoundTimer()
    {
        _wall.start();
        _cpu = cpuNow();
    }
    Round done() const { return { double(_wall.nsecsElapsed()) / 1e6, cpuNow() - _cpu }; }

private:
    static double cpuNow()
    {
        timespec now {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    QElapsedTimer _wall;
    double _cpu = 0;
};

void checkRowCount(size_t rows)
{
    if (rows != size_t(kRows)) {
        std::fprintf(stderr, "read back %zu rows instead of %d\n", rows, kRows);
        std::abort();
    }
}

// One insert-and-read of the rows through the layer; the milliseconds it took.
Round layerOnce()
{
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    QCoro::waitFor(db.selectRaw(QStringLiteral("SELECT 1"))); // open and create the schema first
    const RoundTimer timer;
    std::vector<ArticlesCompanion> records;
    records.reserve(kRows);
    for (const Source& s : sources()) {
        records.push_back({ .userId = QStringLiteral("-1"),
            .title = s.title,
            .sourceType = QStringLiteral("NOTE"),
            .fileName = s.fileName,
            .createdTime = s.created,
            .folderId = s.folderId,
            .syncId = s.syncId });
    }
    QCoro::waitFor(db.insertAll(std::move(records)));
    const std::vector<Article> rows = QCoro::waitFor(db.select<ArticlesTable>());
    const Round round = timer.done();
    checkRowCount(rows.size());
    QCoro::waitFor(db.close());
    return round;
}

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

QString columnText(sqlite3_stmt* s, int i)
{
    const auto* data = static_cast<const QChar*>(sqlite3_column_text16(s, i));
    return data ? QString(data, sqlite3_column_bytes16(s, i) / 2) : QString();
}

std::optional<QString> optionalText(sqlite3_stmt* s, int i)
{
    return sqlite3_column_type(s, i) == SQLITE_NULL ? std::nullopt : std::optional<QString>(columnText(s, i));
}

std::optional<qint64> optionalInt(sqlite3_stmt* s, int i)
{
    return sqlite3_column_type(s, i) == SQLITE_NULL ? std::nullopt : std::optional<qint64>(sqlite3_column_int64(s, i));
}

std::optional<QDateTime> optionalTime(sqlite3_stmt* s, int i)
{
    return sqlite3_column_type(s, i) == SQLITE_NULL
        ? std::nullopt
        : std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(s, i)));
}

void bindText(sqlite3_stmt* s, int i, const QString& text)
{
    sqlite3_bind_text16(s, i, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
}

// The same by hand through the sqlite3 C API.
Round rawOnce()
{
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    // As the layer's connection: one thread uses it, so SQLite's own per-connection mutex is off.
    check(sqlite3_open_v2(dir.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &db,
              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
        db);
    check(
        sqlite3_exec(db, ArticlesTable::info().createStatement().toUtf8().constData(), nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA busy_timeout = 5000;", nullptr,
              nullptr, nullptr),
        db);
    const RoundTimer timer;

    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
              "INSERT INTO articles (user_id, title, source_type, file_name, created_time, folder_id, sync_id) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)",
              -1, &insert, nullptr),
        db);
    const QString user = QStringLiteral("-1");
    const QString kind = QStringLiteral("NOTE");
    for (const Source& s : sources()) {
        bindText(insert, 1, user);
        bindText(insert, 2, s.title);
        bindText(insert, 3, kind);
        bindText(insert, 4, s.fileName);
        sqlite3_bind_int64(insert, 5, s.created.toSecsSinceEpoch());
        sqlite3_bind_int64(insert, 6, s.folderId);
        bindText(insert, 7, s.syncId);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);

    std::vector<Article> rows;
    sqlite3_stmt* select = nullptr;
    check(
        sqlite3_prepare_v2(db, ("SELECT " + ArticlesTable::info().selectList() + " FROM articles").toUtf8().constData(),
            -1, &select, nullptr),
        db);
    while (sqlite3_step(select) == SQLITE_ROW) {
        Article a;
        a.id = sqlite3_column_int64(select, 0);
        a.userId = optionalText(select, 1);
        a.title = optionalText(select, 2);
        a.sourceType = columnText(select, 3);
        a.sourceUrl = optionalText(select, 4);
        a.fileName = optionalText(select, 5);
        a.status = columnText(select, 6);
        a.avgCorrectRate = sqlite3_column_type(select, 7) == SQLITE_NULL
            ? std::nullopt
            : std::optional<double>(sqlite3_column_double(select, 7));
        a.readCount = sqlite3_column_int64(select, 8);
        a.createdTime = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(select, 9));
        a.updatedTime = optionalTime(select, 10);
        a.folderId = optionalInt(select, 11);
        a.sourceBookId = optionalInt(select, 12);
        a.sortOrder = sqlite3_column_int64(select, 13);
        a.syncId = optionalText(select, 14);
        a.serverArticleId = optionalInt(select, 15);
        a.version = sqlite3_column_int64(select, 16);
        a.syncStatus = columnText(select, 17);
        a.deletedAt = optionalTime(select, 18);
        a.lastModifiedAt = optionalTime(select, 19);
        rows.push_back(std::move(a));
    }
    sqlite3_finalize(select);
    const Round round = timer.done();
    checkRowCount(rows.size());
    sqlite3_close(db);
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    sources();
    // One unmeasured round, then rounds taking turns in alternating order, so a slower moment of
    // the machine costs both alike.
    layerOnce();
    rawOnce();
    std::vector<Round> layer;
    std::vector<Round> raw;
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) {
            layer.push_back(layerOnce());
            raw.push_back(rawOnce());
        } else {
            raw.push_back(rawOnce());
            layer.push_back(layerOnce());
        }
    }
    std::printf("%d article rows inserted and read back, %s build, median of %d rounds:\n", kRows,
        KESTRINE_BENCH_BUILD_TYPE, kRounds);
    const auto column = [](const std::vector<Round>& rounds, double Round::*field) {
        std::vector<double> values;
        for (const Round& round : rounds) {
            values.push_back(round.*field);
        }
        return values;
    };
    const double layerMs = median(column(layer, &Round::ms));
    const double rawMs = median(column(raw, &Round::ms));
    std::printf("  layer %.1f ms (CPU of all threads %.1f ms)\n", layerMs, median(column(layer, &Round::cpuMs)));
    std::printf("  raw   %.1f ms (CPU %.1f ms)\n", rawMs, median(column(raw, &Round::cpuMs)));
    std::printf("layer / raw = %.2f (goal: below 1.3)\n", layerMs / rawMs);
    return 0;
}
