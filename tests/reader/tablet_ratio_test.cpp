// The reader's split ratio in the metadata table.
#include "documents/learning_fixture.h"
#include "features/tablet/data/tablet_repository.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

struct RatioFixture : LearningFixture {
    // An empty answer means that the owner has no row, which is different from any stored text.
    std::optional<QString> stored(qint64 owner)
    {
        auto row = await(db->selectFirst<AppMetadataTable>(
            { .where = AppMetadataTable::key == Stores::readerRatio.of(owner).text() }));
        return row ? std::optional<QString>(row->value) : std::nullopt;
    }
    // Writes past the repository, so the row can hold text that savePanelRatio would not produce.
    void put(qint64 owner, const QString& value)
    {
        await(db->insertOnConflictUpdate(
            AppMetadataCompanion::insert({ .key = Stores::readerRatio.of(owner).text(), .value = value })));
    }
};

TEST(TabletRatio, SavesTheClampedRatioInItsShortestFormPerOwner)
{
    RatioFixture f;
    auto member = std::make_shared<TabletRepository>(f.db, 7);
    EXPECT_EQ(Stores::readerRatio.of(7).text(), s("reader.ratio.7"));
    EXPECT_DOUBLE_EQ(await(member->panelRatio()), 0.65);
    // A ratio is held between 0.5 and 0.8 before it is stored: 0.2 becomes 0.5 and 3.0 becomes
    // 0.8, while 0.7123 keeps all its digits.
    const struct {
        double ratio;
        const char* text;
        double read;
    } cases[] { { 0.65, "0.65", 0.65 }, { 0.7123, "0.7123", 0.7123 }, { 0.2, "0.5", 0.5 }, { 3.0, "0.8", 0.8 } };
    for (const auto& c : cases) {
        await(member->savePanelRatio(c.ratio));
        EXPECT_EQ(f.stored(7), s(c.text));
        EXPECT_DOUBLE_EQ(await(member->panelRatio()), c.read);
    }
    // One row per owner, and each owner reads its own.
    auto other = std::make_shared<TabletRepository>(f.db, 8);
    // Owner 7 holds 0.8 by now, so reading the default of 0.65 shows that owner 8 does not see
    // that row. The single row counted next shows that repeated saves replace it and that reading
    // stores nothing.
    EXPECT_DOUBLE_EQ(await(other->panelRatio()), 0.65);
    EXPECT_EQ(await(f.db->select<AppMetadataTable>()).size(), 1u);
}

TEST(TabletRatio, RefusesTheLocalLearnerAndRatiosThatAreNotFinite)
{
    RatioFixture f;
    auto local = std::make_shared<TabletRepository>(f.db, -1);
    // The refusal is reported as a failure and leaves no row, and reading for the same owner still
    // gives the default.
    EXPECT_EQ(failureOf(local->savePanelRatio(0.6)), s("无效布局"));
    EXPECT_FALSE(f.stored(-1));
    EXPECT_DOUBLE_EQ(await(local->panelRatio()), 0.65);
    auto member = std::make_shared<TabletRepository>(f.db, 7);
    EXPECT_EQ(failureOf(member->savePanelRatio(std::numeric_limits<double>::quiet_NaN())), s("无效布局"));
    EXPECT_EQ(failureOf(member->savePanelRatio(std::numeric_limits<double>::infinity())), s("无效布局"));
    EXPECT_FALSE(f.stored(7));
}

TEST(TabletRatio, StoredValuesThatDoNotReadAsANumber)
{
    RatioFixture f;
    auto member = std::make_shared<TabletRepository>(f.db, 7);
    // Text that is no finite number falls back to 0.65. A number goes through the same bounds as a
    // saved one, so 0.1 reads as 0.5 and 1e3, which is 1000, as 0.8; blanks around it are ignored.
    const struct {
        const char* value;
        double read;
    } cases[] { { "wide", 0.65 }, { "", 0.65 }, { "NaN", 0.65 }, { "inf", 0.65 }, { " 0.75 ", 0.75 }, { "0.1", 0.5 },
        { "1e3", 0.8 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        f.put(7, s(c.value));
        EXPECT_DOUBLE_EQ(await(member->panelRatio()), c.read);
    }
}

} // namespace
} // namespace kestrine::test
