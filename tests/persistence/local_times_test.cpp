// Local times of stored seconds: the layer's own conversion against QDateTime's, in zones with and
// without daylight saving, on both sides of every change and in the hours a clock skips or repeats;
// and records with such times through the database.
#include "core/persistence/local_times.h"
#include "persistence/database_fixture.h"
#include "support/utf8.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Runs the test in the zone `id` (through TZ, as the C library reads it), and puts back the zone
// the process had. The layer's conversions follow at once, as Qt's do.
class ZoneScope final {
public:
    explicit ZoneScope(const char* id)
        : _had(qEnvironmentVariableIsSet("TZ"))
        , _before(qgetenv("TZ"))
    {
        qputenv("TZ", id);
        tzset();
    }
    ~ZoneScope()
    {
        if (_had) {
            qputenv("TZ", _before);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    Q_DISABLE_COPY_MOVE(ZoneScope)

private:
    bool _had;
    QByteArray _before;
};

quint64 bitsOf(const QDateTime& time)
{
    quint64 bits = 0;
    static_assert(sizeof(QDateTime) <= sizeof bits);
    std::memcpy(&bits, static_cast<const void*>(&time), sizeof(QDateTime));
    return bits;
}

qint64 at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
}

// Instants around each transition of the zone from 2023 to 2026, and every 5 hours 17 minutes
// through those years.
std::vector<qint64> instantsToCheck(const QByteArray& zoneId)
{
    std::vector<qint64> instants;
    const QTimeZone zone(zoneId);
    const qint64 first = at(2023, 1, 1);
    const qint64 last = at(2026, 12, 31);
    for (const QTimeZone::OffsetData& transition :
        zone.transitions(QDateTime::fromSecsSinceEpoch(first, Qt::UTC), QDateTime::fromSecsSinceEpoch(last, Qt::UTC))) {
        const qint64 t = transition.atUtc.toSecsSinceEpoch();
        for (const qint64 d : { -3 * 86'400, -86'400, -7'201, -7'200, -3'601, -3'600, -3'599, -1'800, -1, 0, 1, 1'800,
                 3'599, 3'600, 3'601, 7'200, 86'400, 3 * 86'400 }) {
            instants.push_back(t + d);
        }
    }
    for (qint64 t = first; t < last; t += 5 * 3'600 + 17 * 60) {
        instants.push_back(t);
    }
    return instants;
}

// Local wall times given by hand (with milliseconds), some in the hour a clock skips or repeats.
std::vector<QDateTime> wallTimesToCheck(const QByteArray& zoneId)
{
    std::vector<QDateTime> times;
    const QTimeZone zone(zoneId);
    for (const QTimeZone::OffsetData& transition :
        zone.transitions(QDateTime::fromSecsSinceEpoch(at(2023, 1, 1), Qt::UTC),
            QDateTime::fromSecsSinceEpoch(at(2026, 12, 31), Qt::UTC))) {
        const QDateTime local = transition.atUtc.toTimeZone(zone);
        for (int minutes = -150; minutes <= 150; minutes += 15) {
            const QDateTime wall = local.addSecs(minutes * 60);
            times.emplace_back(wall.date(), wall.time().addMSecs(250), Qt::LocalTime);
        }
    }
    times.emplace_back(QDate(2024, 7, 1), QTime(12, 0, 0, 900), Qt::LocalTime);
    times.emplace_back(QDate(2025, 1, 15), QTime(23, 59, 59, 999), Qt::LocalTime);
    return times;
}

TEST(LocalTimes, ConvertAsQDateTimeDoesInEveryZone)
{
    const struct {
        const char* zone;
        bool hasTransitions;
    } zones[] {
        { "Europe/Berlin", true },
        { "America/New_York", true },
        { "Australia/Sydney", true },
        { "Asia/Shanghai", false },
    };
    for (const auto& [zoneId, hasTransitions] : zones) {
        SCOPED_TRACE(zoneId);
        const ZoneScope zone(zoneId);
        EXPECT_EQ(QTimeZone(zoneId)
                      .transitions(QDateTime::fromSecsSinceEpoch(at(2023, 1, 1), Qt::UTC),
                          QDateTime::fromSecsSinceEpoch(at(2026, 12, 31), Qt::UTC))
                      .isEmpty(),
            !hasTransitions);
        const std::vector<qint64> instants = instantsToCheck(zoneId);
        for (const qint64 seconds : instants) {
            const QDateTime expected = QDateTime::fromSecsSinceEpoch(seconds);
            const QDateTime made = LocalTimes::fromSecsSinceEpoch(seconds);
            ASSERT_EQ(bitsOf(made), bitsOf(expected)) << seconds;
            ASSERT_EQ(made, expected) << seconds;
            ASSERT_EQ(made.timeSpec(), Qt::LocalTime) << seconds;
            ASSERT_EQ(made.isDaylightTime(), expected.isDaylightTime()) << seconds;
            ASSERT_EQ(made.offsetFromUtc(), expected.offsetFromUtc()) << seconds;
            ASSERT_EQ(made.toString(Qt::ISODate), expected.toString(Qt::ISODate)) << seconds;
            // Back again, from Qt's value and from the layer's: the repeated hour keeps its side.
            ASSERT_EQ(LocalTimes::toSecsSinceEpoch(expected), seconds) << seconds;
            ASSERT_EQ(LocalTimes::toSecsSinceEpoch(made), seconds) << seconds;
        }
        for (const QDateTime& wall : wallTimesToCheck(zoneId)) {
            ASSERT_EQ(LocalTimes::toSecsSinceEpoch(wall), wall.toSecsSinceEpoch()) << wall.toString().toStdString();
        }
        // Instants away from any change come from the spans kept, not from Qt.
        for (const qint64 seconds : { at(2024, 1, 10, 9), at(2024, 7, 10, 21), at(2025, 12, 1) }) {
            EXPECT_TRUE(LocalTimes::isCovered(seconds)) << seconds;
        }
    }
}

TEST(LocalTimes, TimesOutsideTheCoveredYearsAndOtherSpecsAreQtsOwn)
{
    const ZoneScope zone("Europe/Berlin");
    for (const qint64 seconds : { qint64(-86'400) * 365 * 80, qint64(-1), qint64(7'258'118'400) + 5 }) {
        EXPECT_EQ(bitsOf(LocalTimes::fromSecsSinceEpoch(seconds)), bitsOf(QDateTime::fromSecsSinceEpoch(seconds)));
        EXPECT_FALSE(LocalTimes::isCovered(seconds));
    }
    const QDateTime utc(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC);
    const QDateTime offset(QDate(2024, 3, 31), QTime(2, 30), Qt::OffsetFromUTC, 5 * 3'600);
    const QDateTime zoned(QDate(2024, 10, 27), QTime(2, 30), QTimeZone("America/New_York"));
    for (const QDateTime& time : { utc, offset, zoned, QDateTime() }) {
        EXPECT_EQ(LocalTimes::toSecsSinceEpoch(time), time.toSecsSinceEpoch());
    }
}

TEST(LocalTimes, ThreadsConvertAtTheSameTime)
{
    const ZoneScope zone("America/New_York");
    const std::vector<qint64> instants = instantsToCheck("America/New_York");
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&instants, &wrong, t] {
            for (size_t i = size_t(t); i < instants.size(); i += 2) {
                const QDateTime expected = QDateTime::fromSecsSinceEpoch(instants[i]);
                if (bitsOf(LocalTimes::fromSecsSinceEpoch(instants[i])) != bitsOf(expected)
                    || LocalTimes::toSecsSinceEpoch(expected) != instants[i]) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(LocalTimes, RecordsKeepTheirTimesThroughTheDatabase)
{
    const ZoneScope zone("Europe/Berlin");
    DatabaseFixture fixture;
    auto db = fixture.open();
    // Both sides of the clock going back at 03:00 summer time on 27 October 2024 (01:00 UTC), the
    // skipped hour's ends on 31 March 2024, and ordinary days.
    const std::vector<qint64> instants { at(2024, 10, 27, 0, 30), at(2024, 10, 27, 1, 30), at(2024, 10, 27, 0, 59),
        at(2024, 10, 27, 1), at(2024, 3, 31, 0, 59), at(2024, 3, 31, 1), at(2024, 7, 1, 10), at(2025, 1, 2, 8) };
    std::vector<ArticlesCompanion> records;
    for (const qint64 instant : instants) {
        records.push_back({ .sourceType = s("NOTE"),
            .createdTime = QDateTime::fromSecsSinceEpoch(instant),
            .updatedTime = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(instant + 3'600)) });
    }
    await(db->insertAll(std::move(records)));
    await(db->executeRaw(s("UPDATE articles SET title = '' WHERE id % 2 = 0")));
    const SqlResult stored = await(db->selectRaw(s("SELECT created_time, updated_time FROM articles ORDER BY id")));
    ASSERT_EQ(stored.size(), int(instants.size()));
    for (int i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored.value(i, 0), SqlValue(instants[size_t(i)]));
        EXPECT_EQ(stored.value(i, 1), SqlValue(instants[size_t(i)] + 3'600));
    }
    // Twice: the second run reuses the statement and makes room for its rows at once.
    for (int run = 0; run < 2; ++run) {
        const std::vector<Article> rows = await(db->select<ArticlesTable>());
        ASSERT_EQ(rows.size(), instants.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(bitsOf(rows[i].createdTime), bitsOf(QDateTime::fromSecsSinceEpoch(instants[i])));
            EXPECT_EQ(rows[i].createdTime.timeSpec(), Qt::LocalTime);
            EXPECT_EQ(rows[i].updatedTime, QDateTime::fromSecsSinceEpoch(instants[i] + 3'600));
            // A text repeated row after row is still each row's own, and an empty text stays empty.
            EXPECT_EQ(rows[i].sourceType, s("NOTE"));
            EXPECT_EQ(rows[i].status, s("DRAFT"));
            EXPECT_EQ(rows[i].title.has_value(), rows[i].id % 2 == 0);
            if (rows[i].title) {
                EXPECT_TRUE(rows[i].title->isEmpty());
                EXPECT_FALSE(rows[i].title->isNull());
            }
        }
    }
    // Fewer rows than last time: the result holds only them.
    await(db->deleteWhere<ArticlesTable>(ArticlesTable::id > 1));
    const std::vector<Article> rest = await(db->select<ArticlesTable>());
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest.front().createdTime, QDateTime::fromSecsSinceEpoch(instants.front()));
}

} // namespace
