// The edge auto-scroll of the phone lists: the speed table, the choice of the list and the ticks on
// the page's clock.
#include "features/notes/presentation/library/notes_drag_auto_scroll.h"
#include "features/notes/presentation/library/notes_row_list.h"
#include "support/fake_clock.h"

#include <QScrollBar>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace std::chrono_literals;

namespace {

// Inside the band the step is (1 - distance / 96) * 16 pixels, held between 2.4 and 16. At 10 that
// is 16 - 1.667 = 14.333, at 48 it is 8, and at 81.6 it comes down to 2.4; at 90 the formula gives
// 1, which is raised to 2.4. Negative distances, beyond the edge, give the full 16.
TEST(NotesDragAutoScrollSpeed, FollowsTheTableToItsEdges)
{
    const struct {
        double distance;
        double step;
    } cases[] = {
        { -40, 16 },
        { 0, 16 },
        { 10, 14.0 + 1.0 / 3.0 },
        { 48, 8 },
        { 50, (1 - 50.0 / 96) * 16 },
        { 81.6, 2.4 },
        { 90, 2.4 },
        { 96, 2.4 },
        { 500, 2.4 },
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(NotesDragAutoScroll::speedAt(c.distance), c.step, 1e-9) << c.distance;
    }
}

class NotesDragAutoScrollTest : public ::testing::Test {
protected:
    // 200 rows are far more than 400 px can show, so the list has room to scroll. The edges are
    // taken in global coordinates, the ones update() is given.
    void SetUp() override
    {
        std::vector<NotesRow> rows(200);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].kind = NotesRow::Kind::Note;
            rows[i].text = QString::number(i);
        }
        list.setRows(rows);
        list.setGeometry(100, 200, 300, 400);
        list.show();
        top = list.mapToGlobal(QPoint(0, 0)).y();
        bottom = top + list.height();
    }
    QPoint at(int y) const { return { list.mapToGlobal(QPoint(10, 0)).x(), y }; }

    // The clock is declared first because the list and the scroller are both built from it; moving
    // it drives the ticks.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    NotesRowList list { clock, true };
    NotesDragAutoScroll scroll { clock };
    int top = 0;
    int bottom = 0;
};

TEST_F(NotesDragAutoScrollTest, ChoosesTheListWithinItsMarginAndSetsTheVelocity)
{
    const struct {
        int y;
        bool running;
        double velocity;
    } cases[] = {
        { top + 10, true, -(14.0 + 1.0 / 3.0) },
        { top - 40, true, -16 },
        { top - 48, true, -16 },
        { bottom - 50, true, (1 - 50.0 / 96) * 16 },
        { bottom + 48, true, 16 },
        { (top + bottom) / 2, false, 0 },
        { top - 60, false, 0 },
        { bottom + 49, false, 0 },
    };
    for (const auto& c : cases) {
        // An update without any list stops the scroller, so no case passes on what the previous
        // one left behind.
        scroll.update(at(0), {});
        scroll.update(at(c.y), { &list });
        EXPECT_EQ(scroll.isRunning(), c.running) << c.y - top;
        if (c.running) {
            EXPECT_NEAR(scroll.velocity(), c.velocity, 1e-9) << c.y - top;
            EXPECT_EQ(scroll.target(), &list);
        }
    }
}

TEST_F(NotesDragAutoScrollTest, TicksEvery16msUntilStoppedAndStaysWithinTheList)
{
    QScrollBar* bar = list.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    // Ten pixels from the edge give 14.333 per tick. One tick shows 14 and three show 43, not 42,
    // so the fraction has to be carried from tick to tick and not cut off each time.
    scroll.update(at(bottom - 10), { &list });
    clock->advance(16ms);
    EXPECT_EQ(bar->value(), 14);
    clock->advance(32ms);
    EXPECT_EQ(bar->value(), 43);
    // At the top edge the step is -16, and ten ticks would go 160 up from 43, so the position has
    // to stop at 0.
    scroll.update(at(top), { &list });
    clock->advance(160ms);
    EXPECT_EQ(bar->value(), 0) << "clamped at the top";
    EXPECT_TRUE(scroll.isRunning()) << "the ticks go on at the end of the list";
    scroll.stop();
    clock->advance(160ms);
    EXPECT_FALSE(scroll.isRunning());
    EXPECT_EQ(scroll.target(), nullptr);
    // A hidden list is skipped.
    list.hide();
    scroll.update(at(top + 10), { &list });
    EXPECT_FALSE(scroll.isRunning());
}

} // namespace
