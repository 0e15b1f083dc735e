// The vocabulary book page on the real root view offscreen, over a real database file: paging and
// its clamp, the status cycle, the five actions, the filters, the toolbar's lists and "清除", and
// the tab's re-tap.
#include "vocabulary/vocabulary_fixture.h"

#include "app/app_router.h"
#include "app/app_theme.h"
#include "app/vellumix_app.h"
#include "core/navigation/navigation_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "features/notes/notes_providers.h"
#include "features/reader/reader_providers.h"
#include "features/vocabulary/presentation/vocabulary_action_row.h"
#include "features/vocabulary/presentation/vocabulary_book_page.h"
#include "features/vocabulary/presentation/vocabulary_counts_bar.h"
#include "features/vocabulary/presentation/vocabulary_grid_view.h"
#include "features/vocabulary/presentation/vocabulary_note_dialog.h"
#include "features/vocabulary/presentation/vocabulary_page_controls.h"
#include "features/vocabulary/presentation/vocabulary_status_badge.h"
#include "features/vocabulary/presentation/vocabulary_table_view.h"
#include "features/vocabulary/presentation/vocabulary_word_card.h"
#include "features/vocabulary/vocabulary_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/drop_down_box.h"
#include "shared/widgets/overlay_host.h"
#include "support/app_harness.h"
#include "support/utf8.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Speech that only records what it was asked to say.
class RecordingTts final : public TtsService {
public:
    // The body never awaits anything, so the pair is in `spoken` by the time the caller's await
    // returns. Both strings arrive by value and are moved in, and nothing refers back to the
    // caller.
    QCoro::Task<> speak(QString text, QString languageTag) override
    {
        spoken.emplace_back(std::move(text), std::move(languageTag));
        co_return;
    }
    // This and setRate finish at once without recording, so code that awaits them goes on and only
    // speak leaves a trace.
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> setRate(double) override { co_return; }
    // One pair of text and language tag per call, in call order. Tests read it through the same
    // shared pointer that the provider override hands to the app.
    std::vector<std::pair<QString, QString>> spoken;
};

// Holds what one page test needs. A test first puts its rows into `f`, then calls open(), which
// builds the app over that database. Until then `harness` is null, and page(), click(), overlays()
// and the other helpers dereference it, so they must not be used before open().
struct PageTest : ::testing::Test {
    VocabularyFixture f;
    std::shared_ptr<RecordingTts> tts = std::make_shared<RecordingTts>();
    std::unique_ptr<AppHarness> harness;

    // Takes the app down while the database, the clock and the recorder it works with are still
    // alive.
    ~PageTest() override { harness.reset(); }

    // Builds the app and leaves it on the vocabulary route with its work settled. A test that
    // wants other providers passes them in `extra`, which is appended behind the standard set.
    void open(QSize size = QSize(1280, 720), std::vector<ProviderOverride> extra = {})
    {
        // The theme is set on the process-wide application, and only when pictures are wanted, so
        // it also stays in force for tests that run later in the same process.
        if (!qEnvironmentVariableIsEmpty("KESTRINE_SCREENSHOT_DIR")) {
            AppTheme::light().apply(*qApp);
        }
        // The page reads the fixture's real database and its clock, while speech goes to the
        // recorder. The session is pinned to the local one, so no test depends on a sign-in.
        std::vector<ProviderOverride> overrides { f.storage.override(), appDatabaseProvider.overrideWithValue(f.db),
            clockProvider.overrideWithValue(f.clock), ttsServiceProvider.overrideWithValue(tts),
            fixedSession(SessionSnapshot::local()) };
        for (ProviderOverride& override : extra) {
            overrides.push_back(std::move(override));
        }
        harness = std::make_unique<AppHarness>(std::move(overrides), size);
        harness->router().go(QStringLiteral("/vocab"));
        harness->settle();
    }
    // Looks the page up afresh on each call and skips hidden instances, so a result should not be
    // kept across a route change. Null means that no page is visible at the moment.
    VocabularyBookPage* page()
    {
        for (auto* widget : harness->app().findChildren<VocabularyBookPage*>()) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    // Waits for the page, for its "words" state and for the count, in that order, because page()
    // may still be null. The count does not tell which page is shown: with 45 words, showing(20)
    // holds on the first and on the second page, so tests check the page index or the front word
    // as well.
    bool showing(size_t count)
    {
        return waitUntil([&] {
            return page() && page()->bodyState() == QLatin1String("words")
                && size_t(page()->shownItems().size()) == count;
        });
    }
    // Sends a real left click to the middle of the widget, then lets the app settle so that the
    // next line sees the result. A failed assertion here returns from this helper only; the
    // calling test goes on.
    void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        harness->settle();
    }
    // The index counts the cards of the page now shown, from 0. On the third page of 41 words,
    // index 0 is w0, not w40.
    VocabularyActionRow* actionsOf(int index) { return page()->gridView()->cards().at(size_t(index))->actions(); }
    OverlayHost& overlays() { return *harness->app().overlays(); }
    // Waits until exactly one modal is open before pressing its button. In the delete dialog
    // button 0 cancels and button 1 confirms. Content of another type makes the cast null and ends
    // the helper without a click.
    void answerDialog(int button)
    {
        ASSERT_TRUE(waitUntil([&] { return overlays().modalCount() == 1; }));
        auto* dialog = qobject_cast<AlertDialog*>(overlays().topModalContent());
        ASSERT_NE(dialog, nullptr);
        click(dialog->button(button));
    }
    // The window with the open list of `box` drawn over it (the list is a window of its own).
    void shootOpenList(QComboBox* box, const QString& name)
    {
        const QByteArray dir = qgetenv("KESTRINE_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            return;
        }
        QWidget& window = harness->app();
        // Grabbing the main window does not include the popup, which is a separate top-level
        // window and is therefore painted on afterwards.
        QPixmap picture = window.grab();
        QWidget* popup = box->view()->window();
        QPainter painter(&picture);
        // The popup's geometry is in screen coordinates and the picture starts at the window's
        // corner, so that corner is subtracted. With the window at (100, 50) and the popup at
        // (150, 90), the list is drawn at (50, 40).
        painter.drawPixmap(popup->geometry().topLeft() - window.mapToGlobal(QPoint(0, 0)), popup->grab());
        // The painter has to let go of the pixmap before it is saved.
        painter.end();
        picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
    }
    // Does nothing unless the screenshot directory is set. Otherwise it settles first, so the
    // picture shows the finished layout.
    void shoot(const QString& name)
    {
        const QByteArray dir = qgetenv("KESTRINE_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            harness->settle();
            harness->app().grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
        }
    }
};

// 41 words make pages of 20, 20 and 1. Deleting the single word of the third page removes that
// page, and the view has to step back to the second one.
TEST_F(PageTest, PagesOfTwentyAndTheClampAfterADeleteOnTheLastPage)
{
    f.addWords(41);
    open();
    ASSERT_TRUE(showing(20));
    VocabularyPageControls* controls = page()->pageControls();
    EXPECT_TRUE(controls->isVisible());
    EXPECT_EQ(controls->pageText(), QStringLiteral("1 / 3"));
    EXPECT_EQ(controls->countText(), s("共 41 个单词"));
    EXPECT_FALSE(controls->previousButton()->isEnabled());
    // The words are numbered from w0, and the list runs newest first, so the last one added leads.
    EXPECT_EQ(page()->shownItems().front().word, QStringLiteral("w40"));

    click(controls->nextButton());
    click(controls->nextButton());
    ASSERT_TRUE(showing(1));
    EXPECT_EQ(controls->pageText(), QStringLiteral("3 / 3"));
    EXPECT_FALSE(controls->nextButton()->isEnabled());
    EXPECT_EQ(page()->shownItems().front().word, QStringLiteral("w0"));

    // The first attempt is cancelled through button 0 and must leave the word in place; the second
    // one below is confirmed.
    click(actionsOf(0)->deleteButton());
    auto* dialog = qobject_cast<AlertDialog*>(overlays().topModalContent());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->button(0)->text(), s("取消"));
    click(dialog->button(0));
    EXPECT_EQ(overlays().modalCount(), 0);
    EXPECT_EQ(page()->shownItems().size(), 1u);

    // After this delete 40 words remain, which is two pages. Index 2 no longer exists, so the page
    // falls back to index 1 and shows its full 20 words.
    click(actionsOf(0)->deleteButton());
    answerDialog(1);
    ASSERT_TRUE(showing(20));
    // The index counts from 0 and the text from 1, so index 1 reads "2 / 2".
    EXPECT_EQ(page()->pageIndex(), 1);
    EXPECT_EQ(controls->pageText(), QStringLiteral("2 / 2"));
    EXPECT_EQ(controls->countText(), s("共 40 个单词"));
}

// The boundary case: 20 words fill exactly one page, so there is nothing to turn to. The 41 and 21
// word tests cover the other side.
TEST_F(PageTest, TwentyWordsHaveNoPageControls)
{
    f.addWords(20);
    open();
    ASSERT_TRUE(showing(20));
    EXPECT_FALSE(page()->pageControls()->isVisible());
}

// 21 new words and one under review give a total of 22. Filtered to new, there are two pages, the
// second with one word. Changing that word's status takes it out of the filter and leaves a single
// page of 20.
TEST_F(PageTest, AWordMovedOffTheSecondPageOfAStatusFilterShowsTheFirst)
{
    f.addWords(21);
    f.add({ .word = "reviewed", .status = QStringLiteral("review"), .createdAt = 50 });
    open();
    ASSERT_TRUE(showing(20));
    VocabularyCountsBar* counts = page()->countsBar();
    EXPECT_EQ(counts->numberText(0), QStringLiteral("22"));
    EXPECT_EQ(counts->numberText(1), QStringLiteral("21"));
    // Tile 0 holds the total, tile 1 the new words and tile 2 those under review. A click on a
    // tile sets the matching status filter.
    click(counts->tile(1));
    EXPECT_EQ(page()->filter().status, QStringLiteral("new"));
    EXPECT_TRUE(counts->isHighlighted(1));
    click(page()->pageControls()->nextButton());
    ASSERT_TRUE(showing(1));

    click(page()->gridView()->cards().front()->statusBadge());
    // Both conditions are waited for together, since the change has to reach the database and come
    // back as a new list before the page can be clamped to index 0.
    ASSERT_TRUE(waitUntil([&] { return page()->shownItems().size() == 20 && page()->pageIndex() == 0; }));
    EXPECT_FALSE(page()->pageControls()->isVisible());
    // The counts do not depend on the filter.
    ASSERT_TRUE(waitUntil([&] { return counts->numberText(2) == QStringLiteral("2"); }));
    // The word changed its status but stayed in the book, so the total is still 22 while the
    // review count went from 1 to 2.
    EXPECT_EQ(counts->numberText(0), QStringLiteral("22"));
}

// Checks the cycle first on the static function alone, then through the grid's badge and the
// table's badge on a stored row. A status outside the four known ones is treated as new, so "odd"
// steps to "review".
TEST_F(PageTest, TheStatusCycleIncludingAnUnlistedStatus)
{
    const struct {
        const char* from;
        const char* to;
    } cycle[] = { { "new", "review" }, { "review", "mastered" }, { "mastered", "error" }, { "error", "new" },
        { "odd", "review" } };
    for (const auto& step : cycle) {
        // The starting status is printed on a failure, to show which step of the loop broke.
        EXPECT_EQ(VocabularyBookPage::nextStatus(QString::fromLatin1(step.from)), QString::fromLatin1(step.to))
            << step.from;
    }

    const qint64 id = f.add({ .word = "odd", .status = QStringLiteral("odd") });
    open();
    ASSERT_TRUE(showing(1));
    // The pointer is kept over the status change below, so the card has to be updated in place: a
    // rebuilt card would leave this pointer dangling.
    VocabularyStatusBadge* badge = page()->gridView()->cards().front()->statusBadge();
    EXPECT_EQ(badge->text(), s("新词"));
    EXPECT_EQ(badge->toolTip(), s("新词 · 点击切换状态"));
    // Shown as new, counted only in the total.
    EXPECT_EQ(page()->countsBar()->numberText(1), QStringLiteral("0"));
    click(badge);
    ASSERT_TRUE(waitUntil([&] { return badge->text() == s("待复习"); }));
    // The row is read with no further wait, so the badge may show the next status only once the
    // database holds it.
    EXPECT_EQ(f.row(id).status, QStringLiteral("review"));

    // The table's compact badge cycles too.
    click(page()->toolbar()->listButton());
    // An assertion, because the next line takes the front row and an empty list has none.
    ASSERT_EQ(page()->tableView()->rows().size(), 1u);
    click(page()->tableView()->rows().front()->statusBadge());
    ASSERT_TRUE(waitUntil([&] { return f.row(id).status == QStringLiteral("mastered"); }));
}

// The space in "take off" must travel as %20 in the query. The page's own graph button opens the
// same route without a word.
TEST_F(PageTest, TheGraphRouteCarriesTheEncodedWord)
{
    f.add({ .word = "take off" });
    open();
    ASSERT_TRUE(showing(1));
    click(actionsOf(0)->graphButton());
    EXPECT_EQ(harness->router().location(), QStringLiteral("/vocab-graph?word=take%20off"));
    // Goes back and settles before the next click, because page() finds the vocabulary page only
    // while it is visible.
    harness->router().pop();
    harness->settle();
    click(page()->graphButton());
    EXPECT_EQ(harness->router().location(), QStringLiteral("/vocab-graph"));
    harness->router().pop();
    harness->settle();
    click(page()->officialButton());
    EXPECT_EQ(harness->router().location(), QStringLiteral("/official-words"));
}

// 45 words give pages of 20, 20 and 5. The window is only 600 high so that 20 words overflow it
// and there is something to scroll. The re-tap has to reset the page and the scroll position but
// leave the filter alone.
TEST_F(PageTest, ReselectingTheTabGoesBackToTheFirstPageAndTheTop)
{
    f.addWords(45);
    open(QSize(1280, 600));
    ASSERT_TRUE(showing(20));
    click(page()->toolbar()->reviewFirstChip());
    EXPECT_TRUE(page()->filter().reviewFirst);
    // Two steps forward and one back end on index 1. The stop at 5 words proves that the last page
    // was reached, which a count of 20 could not.
    click(page()->pageControls()->nextButton());
    click(page()->pageControls()->nextButton());
    ASSERT_TRUE(showing(5));
    click(page()->pageControls()->previousButton());
    ASSERT_TRUE(showing(20));
    QScrollBar* bar = page()->scrollArea()->verticalScrollBar();
    // Without a scroll range the bar would sit at 0 all along, and the check for the top at the
    // end would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());

    // Raises the re-tap signal for this tab's branch directly, without going through the tab bar.
    harness->container().notifier(doubleTapTabSignalProvider(VocabularyBookPage::kVocabularyBranch)).bump();
    harness->settle();
    EXPECT_EQ(page()->pageIndex(), 0);
    EXPECT_TRUE(page()->filter().reviewFirst);
    // Waited for instead of read at once, so a scroll that takes a moment to arrive also passes.
    ASSERT_TRUE(waitUntil([&] { return bar->value() == 0; }));
    // All 45 words share one status, so review-first leaves them newest first and w44 leads.
    EXPECT_EQ(page()->shownItems().front().word, QStringLiteral("w44"));
}

// The creation times put "orphan" at index 0 and "sourced" at index 1. Only the second one has an
// article id, which decides both whether the source button is filled and where it leads.
TEST_F(PageTest, SpeakAndTheSourceNote)
{
    f.add({ .word = "orphan", .createdAt = 2 });
    f.add({ .word = "sourced", .articleId = 5, .createdAt = 1 });
    open();
    ASSERT_TRUE(showing(2));
    click(actionsOf(0)->speakButton());
    ASSERT_TRUE(waitUntil([&] { return tts->spoken.size() == 1; }));
    EXPECT_EQ(tts->spoken.front(), std::make_pair(QStringLiteral("orphan"), QStringLiteral("en-US")));

    EXPECT_FALSE(actionsOf(0)->sourceFilled());
    // Without an article id the click only shows a message, and the route stays where it was.
    click(actionsOf(0)->sourceButton());
    EXPECT_EQ(overlays().currentSnackBarText(), s("该生词未记录来源文章，无法回到原文"));
    EXPECT_EQ(harness->router().location(), QStringLiteral("/vocab"));

    EXPECT_TRUE(actionsOf(1)->sourceFilled());
    // The notes tab takes the request as soon as it is made: article 5 has no note on this device,
    // so it says so and keeps no request.
    overlays().hideCurrentSnackBar();
    click(actionsOf(1)->sourceButton());
    EXPECT_EQ(harness->router().location(), QStringLiteral("/notes"));
    ASSERT_TRUE(waitUntil([&] { return overlays().currentSnackBarText() == s("未找到该生词对应的笔记文章"); }));
    // An empty optional shows that the request was consumed; one left behind could be acted on
    // later.
    EXPECT_FALSE(harness->container().read(noteOpenRequestProvider).has_value());
}

TEST_F(PageTest, TheNoteDialogSavesTrimmedTextAndBlanksClearIt)
{
    const qint64 id = f.add({ .word = "alpha", .note = QStringLiteral("old") });
    open();
    ASSERT_TRUE(showing(1));
    EXPECT_TRUE(actionsOf(0)->noteFilled());
    EXPECT_TRUE(page()->gridView()->cards().front()->noteBox()->isVisible());

    // Opens the dialog, replaces its text and presses one of its two buttons. The dialog is looked
    // up on each run because each opening creates its own modal. The assertions leave only this
    // lambda, so the checks after each call have to notice a failed edit.
    const auto editNote = [&](const QString& text, bool save) {
        click(actionsOf(0)->noteButton());
        ASSERT_TRUE(waitUntil([&] { return overlays().modalCount() == 1; }));
        auto* dialog = qobject_cast<VocabularyNoteDialog*>(overlays().topModalContent());
        ASSERT_NE(dialog, nullptr);
        dialog->field()->setPlainText(text);
        click(save ? dialog->saveButton() : dialog->cancelButton());
    };
    editNote(QStringLiteral("  not saved  "), false);
    // A cancelled edit has no result to wait for, so the app is settled first; a write made by
    // mistake would then have had its chance to show in the row.
    harness->settle();
    EXPECT_EQ(f.row(id).note, QStringLiteral("old"));

    editNote(QStringLiteral("  context  "), true);
    ASSERT_TRUE(waitUntil([&] { return f.row(id).note == QStringLiteral("context"); }));

    editNote(QStringLiteral(" \n "), true);
    // Blanks and a line break trim to nothing, which empties the stored note. The button's state
    // is waited for too, since it follows only when the changed row comes back to the page.
    ASSERT_TRUE(waitUntil([&] { return f.row(id).note.isEmpty() && !actionsOf(0)->noteFilled(); }));
    EXPECT_FALSE(page()->gridView()->cards().front()->noteBox()->isVisible());
}

// Walks through one filter after another on a single page: typed search, clear, status tile and
// category list. Each step starts from the state the one before it left, so their order matters.
TEST_F(PageTest, SearchTilesAndClear)
{
    f.add({ .word = "abandon",
        .status = QStringLiteral("review"),
        .category = QStringLiteral("academic"),
        .createdAt = 2 });
    f.add({ .word = "cab", .createdAt = 1 });
    open();
    ASSERT_TRUE(showing(2));
    VocabularyToolbar* toolbar = page()->toolbar();
    EXPECT_FALSE(toolbar->clearButton()->isVisible());

    // Typing alone does not filter; Enter does.
    QTest::keyClicks(toolbar->searchField(), QStringLiteral("zzz"));
    // Gives a filter that reacted to typing the time to show itself; both words must still be
    // there.
    harness->settle();
    EXPECT_EQ(page()->shownItems().size(), 2u);
    QTest::keyClick(toolbar->searchField(), Qt::Key_Return);
    // No word contains "zzz". The body then reports "empty" and not "words", so showing(0) would
    // never hold here.
    ASSERT_TRUE(waitUntil([&] { return page()->bodyState() == QLatin1String("empty"); }));
    EXPECT_TRUE(toolbar->clearButton()->isVisible());
    EXPECT_TRUE(toolbar->searchClearAction()->isVisible());
    click(toolbar->clearButton());
    ASSERT_TRUE(showing(2));
    EXPECT_EQ(toolbar->searchField()->text(), QString());
    // Comparing with a default filter covers its fields together, not just the search text that
    // was typed.
    EXPECT_EQ(page()->filter(), VocabularyFilter {});

    // A search of blanks clears the search filter.
    toolbar->searchField()->setText(QStringLiteral("  "));
    QTest::keyClick(toolbar->searchField(), Qt::Key_Return);
    // The field is unset, not a string of blanks or an empty one, so the filter equals one that
    // was never searched.
    EXPECT_EQ(page()->filter().searchWord, std::nullopt);

    // The review tile twice: set, then cleared; the status list shows its hint again.
    click(page()->countsBar()->tile(2));
    // Only "abandon" is under review. The status list follows the filter that the tile has set.
    ASSERT_TRUE(showing(1));
    EXPECT_EQ(toolbar->statusBox()->currentText(), s("待复习"));
    click(page()->countsBar()->tile(2));
    ASSERT_TRUE(showing(2));
    // Index -1 is Qt's value for no selection, and it is what lets the combo box show its
    // placeholder.
    EXPECT_EQ(toolbar->statusBox()->currentIndex(), -1);
    EXPECT_EQ(toolbar->statusBox()->placeholderText(), s("状态"));

    // A list entry sets its filter and the first page.
    toolbar->categoryBox()->activated(0);
    harness->settle();
    EXPECT_EQ(page()->filter().category, QStringLiteral("academic"));
    ASSERT_TRUE(showing(1));
    EXPECT_TRUE(toolbar->clearButton()->isVisible());
}

// "清除" keeps its place while it is hidden: the view toggle and "待复习优先" stay under the pointer
// when a filter makes it come and go, at the desktop and at the phone width.
TEST_F(PageTest, ClearComingAndGoingMovesNoOtherButton)
{
    f.add({ .word = "abandon", .category = QStringLiteral("academic"), .createdAt = 1 });
    for (const QSize size : { QSize(1440, 900), QSize(400, 800) }) {
        SCOPED_TRACE(size.width());
        // The old app is torn down first. open() builds the new one before its assignment would
        // release the old, so without this line two apps would share the database for a while.
        harness.reset();
        open(size);
        ASSERT_TRUE(showing(1));
        VocabularyToolbar* toolbar = page()->toolbar();
        // Measures the three neighbours in the toolbar's own coordinates, so that only a move
        // inside the toolbar counts. Position and size are both compared.
        const auto places = [toolbar] {
            QList<QRect> rects;
            // The element type is spelled out so that pointers to different widget classes can
            // stand in one list.
            for (QWidget* widget : std::initializer_list<QWidget*> {
                     toolbar->gridButton(), toolbar->listButton(), toolbar->reviewFirstChip() }) {
                rects << QRect(widget->mapTo(toolbar, QPoint(0, 0)), widget->size());
            }
            return rects;
        };
        const QList<QRect> before = places();
        ASSERT_FALSE(toolbar->clearButton()->isVisible());
        // Emits the signal that a user's pick from the list would emit, without opening the popup.
        // Entry 0 is the academic category, which the one word here has, so it stays in view.
        toolbar->categoryBox()->activated(0);
        harness->settle();
        ASSERT_TRUE(toolbar->clearButton()->isVisible());
        EXPECT_EQ(places(), before);
        shoot(QStringLiteral("vocabularyClear-") + QString::number(size.width()));
        click(toolbar->clearButton());
        ASSERT_FALSE(toolbar->clearButton()->isVisible());
        EXPECT_EQ(places(), before);
    }
}

// A list opens under its box (over it only when the screen has no room below) with every entry in
// view and nothing to scroll: "状态" down to "易错词", "类别" down to "其他".
TEST_F(PageTest, TheListsOpenUnderTheirBoxWithEveryEntryShown)
{
    // Waits for the open list of a box to be fully laid out, then checks that it needs no
    // scrolling, starts at the box's left edge and is at least as wide as the box. Call it after
    // showPopup().
    const auto expectWhole = [](QComboBox* box) {
        QAbstractItemView* view = box->view();
        QWidget* popup = view->window();
        ASSERT_GT(box->count(), 0);
        // The entries that lie outside the list's view, once the list has been laid out.
        const auto hidden = [box, view] {
            QStringList entries;
            for (int row = 0; row < box->count(); ++row) {
                // The item's rectangle is in viewport coordinates, hence the comparison with the
                // viewport's rectangle. An empty rectangle means the row has not been laid out yet
                // and counts as hidden.
                const QRect item = view->visualRect(box->model()->index(row, box->modelColumn()));
                if (item.isEmpty() || !view->viewport()->rect().contains(item)) {
                    entries << box->itemText(row);
                }
            }
            return entries;
        };
        const bool whole = waitUntil(
            [&] { return popup->isVisible() && view->verticalScrollBar()->maximum() == 0 && hidden().isEmpty(); },
            5000);
        // The scroll range and the hidden entries are read again for the message, so it names what
        // was still wrong after the wait ran out.
        EXPECT_TRUE(whole) << "scrolls by " << view->verticalScrollBar()->maximum()
                           << ", entries out of view: " << hidden().join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(popup->geometry().left(), box->mapToGlobal(QPoint(0, 0)).x());
        EXPECT_GE(popup->width(), box->width());
    };
    for (const QSize size : { QSize(1440, 900), QSize(400, 800) }) {
        harness.reset();
        open(size);
        // This test adds no words, so showing() is of no use; the toolbar and its lists are there
        // without them.
        ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
        VocabularyToolbar* toolbar = page()->toolbar();
        for (QComboBox* box : { toolbar->categoryBox(), toolbar->frequencyBox(), toolbar->statusBox() }) {
            SCOPED_TRACE(box->objectName().toStdString() + " at " + std::to_string(size.width()));
            box->showPopup();
            expectWhole(box);
            shootOpenList(box, box->objectName() + QLatin1Char('-') + QString::number(size.width()));
            // From the box's last row of pixels down, as Qt places a list under its box.
            const int boxBottom = box->mapToGlobal(box->rect().bottomLeft()).y();
            // The bottom of a QRect is its last row, not the row after it. A box 36 high at y 100
            // ends at 135, so a list starting at 135 still passes.
            EXPECT_GE(box->view()->window()->geometry().top(), boxBottom) << "the list opens under the box";
            // Closes this list before the next box opens its own.
            box->hidePopup();
        }
    }

    // A box at the foot of the screen opens its list over itself.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget& window = harness->app();
    // The window is the box's parent and deletes it together with the harness.
    auto* box = new DropDownBox(&window);
    // The target is a screen position but a child's geometry is relative to its window, hence the
    // mapping. Starting 50 above the last screen row with a height of 36, the box leaves 15 rows
    // below it, too few for four entries.
    box->setGeometry(QRect(window.mapFromGlobal(QPoint(screen.left() + 10, screen.bottom() - 50)), QSize(200, 36)));
    for (const QString& entry : { s("新词"), s("待复习"), s("已掌握"), s("易错词") }) {
        box->addItem(entry);
    }
    // A child added to a window already on screen stays hidden until it is shown, and raising it
    // puts it above its siblings.
    box->show();
    box->raise();
    box->showPopup();
    expectWhole(box);
    shootOpenList(box, QStringLiteral("dropDownAbove"));
    EXPECT_LE(box->view()->window()->geometry().bottom(), box->mapToGlobal(QPoint(0, 0)).y())
        << "the list opens over the box";
    box->hidePopup();
}

// Checks the layout arithmetic at a desktop and a phone size, in grid and in table mode, and takes
// a picture of each. The four words cover the four statuses, and some lack a phonetic, a frequency
// or a note.
TEST_F(PageTest, GridColumnsAndTheTableAtTheScreenSizes)
{
    f.add({ .word = "abandon",
        .status = QStringLiteral("new"),
        .category = QStringLiteral("academic"),
        .frequency = QStringLiteral("high"),
        .meaningCn = s("放弃；抛弃"),
        .phonetic = QStringLiteral("/əˈbændən/") });
    f.add({ .word = "liability",
        .status = QStringLiteral("error"),
        .category = QStringLiteral("legal"),
        .frequency = QStringLiteral("medium"),
        .meaningCn = s("责任；负债"),
        .articleId = 3,
        .note = s("和 ability 区分"),
        .createdAt = 1 });
    f.add({ .word = "take off",
        .status = QStringLiteral("review"),
        .category = QStringLiteral("daily"),
        .meaningCn = s("起飞"),
        .createdAt = 2 });
    f.add({ .word = "resilience", .status = QStringLiteral("mastered"), .meaningCn = s("韧性"), .createdAt = 3 });
    open(QSize(1440, 900));
    ASSERT_TRUE(showing(4));
    VocabularyGridView* grid = page()->gridView();
    // The layout depends on the viewport of the scroll area, which can be narrower than the
    // window.
    const int available = page()->scrollArea()->viewport()->width();
    EXPECT_EQ(grid->columns(), VocabularyGridView::columnsFor(available));
    EXPECT_EQ(grid->columns(), 3);
    // The outer margins take 32 and the two gaps 12 each; the rest is divided by three and rounded
    // down. A viewport of 1200 gives (1200 - 32 - 24) / 3 = 381.
    EXPECT_EQ(grid->cards().front()->width(), (available - 32 - 2 * 12) / 3);
    shoot(QStringLiteral("vocab-grid-1440x900"));

    click(page()->toolbar()->listButton());
    VocabularyTableView* table = page()->tableView();
    EXPECT_TRUE(table->isVisible());
    EXPECT_FALSE(grid->isVisible());
    EXPECT_EQ(table->headerTexts(), (QStringList { s("单词"), s("释义"), s("归类"), s("频次"), s("操作") }));
    ASSERT_EQ(table->rows().size(), 4u);
    const int width = page()->scrollArea()->viewport()->width() - 32;
    EXPECT_EQ(table->columns(), VocabularyTableColumns::forWidth(width));
    // The word column gets 18 percent of the table's width, with the fraction cut off: 1168 gives
    // 210.24 and so 210.
    EXPECT_EQ(table->columns().word, int(width * 0.18));
    shoot(QStringLiteral("vocab-table-1440x900"));

    harness->resize(QSize(400, 800));
    harness->settle();
    EXPECT_EQ(VocabularyTableColumns::forWidth(300).meaning, 60);
    shoot(QStringLiteral("vocab-table-400x800"));
    click(page()->toolbar()->gridButton());
    // The grid pointer was fetched before the switch to the table and back, so the page has to
    // keep the same view object.
    EXPECT_EQ(grid->columns(), 1);
    EXPECT_EQ(page()->viewMode(), VocabularyViewMode::Grid);
    shoot(QStringLiteral("vocab-grid-400x800"));

    // The limits themselves belong to the smaller layout: three columns start above 900 and two
    // start above 600.
    EXPECT_EQ(VocabularyGridView::columnsFor(901), 3);
    EXPECT_EQ(VocabularyGridView::columnsFor(900), 2);
    EXPECT_EQ(VocabularyGridView::columnsFor(601), 2);
    EXPECT_EQ(VocabularyGridView::columnsFor(600), 1);
}

TEST_F(PageTest, AFailingListShowsLoadFailedUnderTheToolbar)
{
    // Only the list's provider is replaced, through the extra overrides; the others stay as open()
    // sets them.
    open(QSize(1280, 720),
        { localVocabulariesProvider.overrideWith(
            [](Ref&, const LearnersOwn<VocabularyFilter>&, StreamSink<VocabularyList> sink) {
                // The error is delivered as an event of the stream, not thrown while the provider
                // is being built.
                sink.addError(std::make_exception_ptr(StateError(QStringLiteral("boom"))));
            }) });
    ASSERT_TRUE(waitUntil([&] { return page() && page()->bodyState() == QLatin1String("failed"); }));
    EXPECT_TRUE(page()->toolbar()->isVisible());
}

} // namespace
} // namespace kestrine::test
