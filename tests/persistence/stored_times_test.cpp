// Stored times are Unix seconds read back as local date-times, Qt's own: in zones with and without
// daylight saving, a zone given as a file path (which glibc reads while Qt's own zone database does
// not know it), a change of zone while the program runs, and the program's reading of the system
// zone once.
#include "persistence/database_fixture.h"
#include "platform/system_time_zone.h"
#include "support/utf8.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Runs the test in the zone `id` (through TZ, as the C library reads it; nullptr for none), and
// puts back the zone the process had.
class ZoneScope final {
public:
    explicit ZoneScope(const char* id)
        : _had(qEnvironmentVariableIsSet("TZ"))
        , _before(qgetenv("TZ"))
    {
        set(id);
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
    static void set(const char* id)
    {
        if (id) {
            qputenv("TZ", id);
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

qint64 at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
}

std::vector<qint64> storeInstants(AppDatabase& db, const std::vector<qint64>& instants)
{
    std::vector<ArticlesCompanion> records;
    for (const qint64 instant : instants) {
        records.push_back({ .sourceType = s("NOTE"),
            .createdTime = QDateTime::fromSecsSinceEpoch(instant),
            .updatedTime = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(instant + 3'600)) });
    }
    await(db.insertAll(std::move(records)));
    const SqlResult stored = await(db.selectRaw(s("SELECT created_time FROM articles ORDER BY id")));
    std::vector<qint64> seconds;
    for (int i = 0; i < stored.size(); ++i) {
        seconds.push_back(stored.value(i, 0).toInt());
    }
    return seconds;
}

// Both sides of the clock going back at 03:00 summer time on 27 October 2024 (01:00 UTC) in Europe,
// the skipped hour's ends on 31 March 2024, both changes of New York's clocks in 2024, and
// ordinary days.
const std::vector<qint64>& instants()
{
    static const std::vector<qint64> all { at(2024, 10, 27, 0, 30), at(2024, 10, 27, 1, 30), at(2024, 10, 27, 0, 59),
        at(2024, 10, 27, 1), at(2024, 3, 31, 0, 59), at(2024, 3, 31, 1), at(2024, 3, 10, 6, 59), at(2024, 3, 10, 7),
        at(2024, 11, 3, 5, 30), at(2024, 11, 3, 6, 30), at(2024, 7, 1, 10), at(2025, 1, 2, 8) };
    return all;
}

TEST(StoredTimes, RecordsReadBackAsQtsLocalTimesInEveryZone)
{
    const qint64 summer = at(2024, 7, 1, 10);
    const struct {
        const char* zone;
        int summerOffset; // seconds east of UTC on 1 July 2024
    } zones[] {
        { "Europe/Berlin", 7'200 },
        // A path: Qt's own zone of the system is invalid, the C library applies summer time.
        { "/usr/share/zoneinfo/Europe/Berlin", 7'200 },
        { ":/usr/share/zoneinfo/America/New_York", -4 * 3'600 },
        { "Australia/Sydney", 10 * 3'600 },
        { "Asia/Shanghai", 8 * 3'600 },
    };
    for (const auto& [zoneId, summerOffset] : zones) {
        SCOPED_TRACE(zoneId);
        const ZoneScope zone(zoneId);
        DatabaseFixture fixture;
        auto db = fixture.open();
        EXPECT_EQ(storeInstants(*db, instants()), instants());
        // Twice: the second run reuses the statement and makes room for its rows at once.
        for (int run = 0; run < 2; ++run) {
            const std::vector<Article> rows = await(db->select<ArticlesTable>());
            ASSERT_EQ(rows.size(), instants().size());
            for (size_t i = 0; i < rows.size(); ++i) {
                const QDateTime expected = QDateTime::fromSecsSinceEpoch(instants()[i]);
                EXPECT_EQ(rows[i].createdTime, expected);
                EXPECT_EQ(rows[i].createdTime.timeSpec(), Qt::LocalTime);
                EXPECT_EQ(rows[i].createdTime.offsetFromUtc(), expected.offsetFromUtc());
                EXPECT_EQ(rows[i].createdTime.isDaylightTime(), expected.isDaylightTime());
                EXPECT_EQ(rows[i].createdTime.toSecsSinceEpoch(), instants()[i]);
                EXPECT_EQ(rows[i].updatedTime, QDateTime::fromSecsSinceEpoch(instants()[i] + 3'600));
                if (instants()[i] == summer) {
                    EXPECT_EQ(rows[i].createdTime.offsetFromUtc(), summerOffset);
                }
            }
        }
    }
}

TEST(StoredTimes, FollowAChangeOfZoneWhileTheProgramRuns)
{
    const ZoneScope zone("Europe/Berlin");
    DatabaseFixture fixture;
    auto db = fixture.open();
    storeInstants(*db, instants());
    const std::vector<Article> inBerlin = await(db->select<ArticlesTable>());
    ASSERT_EQ(inBerlin.size(), instants().size());
    EXPECT_EQ(inBerlin.back().createdTime.time(), QTime(9, 0)); // 2 January 2025, 08:00 UTC

    ZoneScope::set("America/New_York");
    const std::vector<Article> inNewYork = await(db->select<ArticlesTable>());
    ASSERT_EQ(inNewYork.size(), instants().size());
    EXPECT_EQ(inNewYork.back().createdTime.time(), QTime(3, 0));
    for (size_t i = 0; i < inNewYork.size(); ++i) {
        EXPECT_EQ(inNewYork[i].createdTime.toSecsSinceEpoch(), instants()[i]);
        EXPECT_EQ(
            inNewYork[i].createdTime.offsetFromUtc(), QDateTime::fromSecsSinceEpoch(instants()[i]).offsetFromUtc());
    }
    // A time made in the new zone is stored as the instant it names there.
    const QDateTime wall(QDate(2024, 11, 3), QTime(0, 30), Qt::LocalTime);
    await(db->executeRaw(s("DELETE FROM articles")));
    await(db->insertAll(std::vector<ArticlesCompanion> { { .sourceType = s("NOTE"), .createdTime = wall } }));
    EXPECT_EQ(await(db->selectRaw(s("SELECT created_time FROM articles"))).value(0, 0).toInt(), at(2024, 11, 3, 4, 30));
}

TEST(SystemTimeZone, NamesTheSystemZoneFileOnlyWhenNoZoneIsSet)
{
    // A zone file that is not UTC stands for the system's: on a machine whose own zone is UTC, and
    // with glibc's fallback for a file it cannot read being UTC too, only such a file shows that the
    // file named is the one the conversions read.
    const char* sydney = ":/usr/share/zoneinfo/Australia/Sydney";
    const struct {
        const char* before;
        const char* systemFile; // nullptr: the machine's own
        const char* after;
        const char* zone; // the zone the conversions use afterwards; nullptr: the one they used before
    } cases[] {
        { nullptr, nullptr, ":/etc/localtime", nullptr }, { nullptr, sydney, sydney, "Australia/Sydney" },
        { "/usr/share/zoneinfo/Europe/Berlin", sydney, "/usr/share/zoneinfo/Europe/Berlin", nullptr },
        { "Asia/Shanghai", sydney, "Asia/Shanghai", nullptr }, { "", sydney, "", nullptr }, // the C library's UTC
    };
    for (const auto& [before, systemFile, after, zoneId] : cases) {
        SCOPED_TRACE(before ? before : "(unset)");
        SCOPED_TRACE(systemFile ? systemFile : "(the machine's zone file)");
        const ZoneScope zone(before);
        if (zoneId) {
            // Without the zone's data the expected offsets would be UTC's, which proves nothing.
            ASSERT_TRUE(QTimeZone(zoneId).isValid()) << zoneId;
        }
        std::vector<int> offsets;
        for (const qint64 instant : instants()) {
            offsets.push_back(zoneId ? QTimeZone(zoneId).offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC))
                                     : QDateTime::fromSecsSinceEpoch(instant).offsetFromUtc());
        }
        if (zoneId) {
            EXPECT_TRUE(std::ranges::all_of(offsets, [](int offset) { return offset != 0; }));
        }
        if (systemFile) {
            platform::readSystemTimeZoneOnce(systemFile);
        } else {
            platform::readSystemTimeZoneOnce();
        }
        tzset();
        EXPECT_EQ(qgetenv("TZ"), QByteArray(after));
        for (size_t i = 0; i < instants().size(); ++i) {
            EXPECT_EQ(QDateTime::fromSecsSinceEpoch(instants()[i]).offsetFromUtc(), offsets[i]) << i;
        }
        if (!before && !systemFile) {
            // Qt too reads the file as the system's zone.
            EXPECT_TRUE(QTimeZone::systemTimeZone().isValid());
            EXPECT_NE(QTimeZone::systemTimeZoneId(), QByteArray(":/etc/localtime"));
        }
    }
}

} // namespace
