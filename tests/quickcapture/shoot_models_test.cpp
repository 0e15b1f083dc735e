/*
 * Checks the plain data side of quick capture without opening a screen: note records to and from
 * JSON, the texts made from dates, note ids, the index from day to note, and the settings. Most
 * record cases feed a JSON literal through readMeta, which supplies one constant reading time. The
 * settings case needs a provider container and waits for the session first, because the settings
 * provider is keyed by the learner.
 */
#include "core/errors/app_failure.h"
#include "core/providers/provider_container.h"
#include "features/quickcapture/domain/shoot_day_index.h"
#include "features/quickcapture/domain/shoot_models.h"
#include "features/quickcapture/domain/shoot_text.h"
#include "features/quickcapture/quickcapture_providers.h"

#include "support/app_harness.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// The 250 milliseconds turn up again in the output: a point that falls back to this time is
// written with .250, so a lost fraction would show.
const QDateTime kReadAt(QDate(2026, 4, 1), QTime(10, 0, 0, 250));

ShootNoteMeta readMeta(const char* text)
{
    return ShootNoteMeta::fromJson(json::parse(QByteArray(text)), kReadAt);
}

TEST(ShootModels, ModeReadsSingleOnlyFromExactlySingle)
{
    EXPECT_EQ(shootModeFromJson(QStringLiteral("single")), ShootMode::single);
    // An unknown word, an empty string, another letter case and a missing value all fall back to
    // dailyMerge. The leniency covers the text only: a number as mode is refused below.
    for (const std::optional<QString>& other : { std::optional<QString>("daily_merge"), std::optional<QString>(""),
             std::optional<QString>("SINGLE"), std::optional<QString>() }) {
        EXPECT_EQ(shootModeFromJson(other), ShootMode::dailyMerge);
    }
    EXPECT_EQ(readMeta(R"({"docId":"a","mode":null})").mode, ShootMode::dailyMerge);
    EXPECT_EQ(readMeta(R"({"docId":"a"})").mode, ShootMode::dailyMerge);
    EXPECT_EQ(shootModeToJson(ShootMode::dailyMerge), "daily_merge");
}

TEST(ShootModels, NullPointsReadEmptyAndWriteAnEmptyArray)
{
    const ShootNoteMeta meta = readMeta(R"({"docId":"a","mode":"single","points":null})");
    EXPECT_TRUE(meta.points.empty());
    EXPECT_EQ(meta.toJsonString(), QByteArray(R"({"docId":"a","mode":"single","points":[]})"));
}

TEST(ShootModels, PointsKeepEveryKeyAndReadBadTimesAsTheReadingTime)
{
    // The three times are text that is no date, a form with T and milliseconds, and a form with a
    // space and no fraction. The second point also has caption before address, so the output shows
    // that writing uses its own key order.
    const ShootNoteMeta meta
        = readMeta(R"({"docId":"a","points":[{"imgId":"p.jpg","address":null,"time":"not a date"},)"
                   R"({"imgId":"q.jpg","caption":"c","address":"x","time":"2026-03-05T08:07:09.123"},)"
                   R"({"imgId":"r.jpg","time":"2026-03-05 08:07:09"}]})");
    ASSERT_EQ(meta.points.size(), 3u);
    EXPECT_EQ(meta.points[0].time, kReadAt);
    EXPECT_EQ(meta.points[0].caption, std::nullopt);
    EXPECT_EQ(meta.points[1].time, QDateTime(QDate(2026, 3, 5), QTime(8, 7, 9, 123)));
    EXPECT_EQ(meta.points[2].time, QDateTime(QDate(2026, 3, 5), QTime(8, 7, 9)));
    // Keys missing on input come back as explicit nulls, and the fraction is written even when it
    // is zero: 08:07:09 becomes 08:07:09.000.
    EXPECT_EQ(meta.toJsonString(),
        QByteArray(R"({"docId":"a","mode":"daily_merge","points":[)"
                   R"({"imgId":"p.jpg","address":null,"caption":null,"time":"2026-04-01T10:00:00.250"},)"
                   R"({"imgId":"q.jpg","address":"x","caption":"c","time":"2026-03-05T08:07:09.123"},)"
                   R"({"imgId":"r.jpg","address":null,"caption":null,"time":"2026-03-05T08:07:09.000"}]})"));
}

TEST(ShootModels, AValueOfTheWrongKindMakesTheRecordUnreadable)
{
    // A missing id or a value of the wrong JSON type refuses the whole record, even when a single
    // point is bad. Time shows the difference: bad text falls back to the reading time, a number
    // throws.
    for (const char* bad : { R"({"mode":"single"})", R"({"docId":3})", R"({"docId":"a","mode":1})",
             R"({"docId":"a","points":{}})", R"({"docId":"a","points":[3]})",
             R"({"docId":"a","points":[{"time":"x"}]})", R"({"docId":"a","points":[{"imgId":"p","address":5}]})",
             R"({"docId":"a","points":[{"imgId":"p","caption":true}]})",
             R"({"docId":"a","points":[{"imgId":"p","time":20260305}]})", R"([])" }) {
        EXPECT_THROW(readMeta(bad), FormatError) << bad;
    }
}

TEST(ShootModels, HasLocationNeedsOneNonEmptyAddress)
{
    ShootNoteMeta meta { "a", ShootMode::dailyMerge, {} };
    EXPECT_FALSE(meta.hasLocation());
    meta.points.push_back(ShootPoint { "p", std::nullopt, std::nullopt, kReadAt });
    // An address that is present but empty counts as none, so testing has_value alone would not
    // do.
    meta.points.push_back(ShootPoint { "q", QString(), std::nullopt, kReadAt });
    EXPECT_FALSE(meta.hasLocation());
    meta.points.push_back(ShootPoint { "r", QStringLiteral("西湖"), std::nullopt, kReadAt });
    EXPECT_TRUE(meta.hasLocation());
}

TEST(ShootModels, TextFormsUseLocalTimeWithLeadingZeros)
{
    // The three-digit year shows which parts are padded: month, day, hour and minute get two
    // digits, the year stays 987.
    const QDateTime time(QDate(987, 3, 5), QTime(8, 5, 0, 7));
    EXPECT_EQ(shootDayKey(time), "987-03-05");
    EXPECT_EQ(shootMonthDay(time), "03/05");
    EXPECT_EQ(shootHourMinute(time), "08:05");
    EXPECT_EQ(shootNoteTitle(ShootMode::dailyMerge, time), "随手拍日志 03/05");
    EXPECT_EQ(shootNoteTitle(ShootMode::single, time), "随手拍 03/05 08:05");
    EXPECT_EQ(shootPhotoName(QStringLiteral("0123456789abcdef"), QDateTime::fromMSecsSinceEpoch(1741133229123)),
        "shoot_01234567_1741133229123.jpg");
    EXPECT_EQ(shootAppendedText(QStringLiteral(" \n"), "p", "c"), " \n\n\n![p](p)\n\n> c\n");
}

TEST(ShootModels, NoteIdsAreUuidTexts)
{
    EXPECT_TRUE(isShootNoteId(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
    EXPECT_TRUE(isShootNoteId(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
    // Several are near misses: one digit short, a line break at the end, which a pattern ending in
    // $ can let through, path characters in place of digits, and a letter where a hyphen belongs.
    for (const char* bad :
        { "", ".", "..", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5b-d9cb-469f-a165-70867728950e\n",
            "../8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5bxd9cb-469f-a165-70867728950e" }) {
        EXPECT_FALSE(isShootNoteId(QString::fromUtf8(bad))) << bad;
    }
}

TEST(ShootModels, DayIndexReadsTextFormsAndKeepsOrder)
{
    // Three keys give two entries: the null one is left out, as the later output has no x.
    ShootDayIndex index = ShootDayIndex::fromJson(json::parse(R"({"2026-03-06":"b","2026-03-05":5,"x":null})"));
    EXPECT_EQ(index.entries().size(), 2u);
    index.set("2026-03-05", "c");
    index.set("2026-03-07", "b");
    // Setting a day that is already there replaces its id in place, so 2026-03-05 stays second. A
    // new day goes to the end, and nothing is sorted by date.
    EXPECT_EQ(index.toJsonString(), QByteArray(R"({"2026-03-06":"b","2026-03-05":"c","2026-03-07":"b"})"));
    EXPECT_EQ(index.removeDocId("b"), 2);
    EXPECT_EQ(index.docIdFor("2026-03-05"), std::nullopt);
    EXPECT_THROW(ShootDayIndex::fromJson(json::parse("[]")), FormatError);
}

TEST(ShootSettings, CopyWithAndTheNotifier)
{
    const ShootSettings start;
    EXPECT_FALSE(start.autoLocation);
    EXPECT_EQ(start.style, ShootStyle::factual);
    EXPECT_EQ(start.copyWith(), start);

    test::TemporaryStorage storage;
    ProviderContainer container({ storage.override(), test::fixedSession(SessionSnapshot::local()) });
    ASSERT_TRUE(test::waitUntil([&] { return container.read(sessionControllerProvider).isData(); }));
    const LearnerKey learner = test::learnerKeyOf(container);
    int changes = 0;
    auto subscription
        = container.listen(shootSettingsProvider(learner), [&changes](const auto&, const auto&) { ++changes; });
    ShootSettingsNotifier& notifier = container.notifier(shootSettingsProvider(learner));
    EXPECT_EQ(notifier.setStyle(ShootStyle::english).style, ShootStyle::english);
    const ShootSettings located = notifier.setAutoLocation(true);
    EXPECT_TRUE(located.autoLocation);
    // The second setter keeps the style chosen by the first, so it has to build on the current
    // state and not on the defaults.
    EXPECT_EQ(located.style, ShootStyle::english);
    EXPECT_EQ(container.read(shootSettingsProvider(learner)), located);
    // One change for each setter; subscribing and reading add none.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(shootStyleLabel(kShootStyles[1]), "学习批注");

    // Kept for the learner: a later run (another container over the same preferences) starts with it.
    subscription.close();
    ProviderContainer later({ storage.override(), test::fixedSession(SessionSnapshot::local()) });
    ASSERT_TRUE(test::waitUntil([&] { return later.read(sessionControllerProvider).isData(); }));
    EXPECT_EQ(later.read(shootSettingsProvider(test::learnerKeyOf(later))), located);
}

} // namespace
