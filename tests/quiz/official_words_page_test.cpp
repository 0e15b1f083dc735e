// The official word books page on the root view offscreen, against a loopback stub of the
// service: the book list, a book's units and preview, the ticks and the imports.
#include "quiz/quiz_fixture.h"

#include "core/navigation/locations.h"
#include "features/vocabulary/presentation/official_book_card.h"
#include "features/vocabulary/presentation/official_book_list.h"
#include "features/vocabulary/presentation/official_book_view.h"
#include "features/vocabulary/presentation/official_words_page.h"
#include "features/vocabulary/presentation/vocabulary_style.h"
#include "shared/widgets/page_app_bar.h"
#include "support/utf8.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Shared by the stubbed routes and the request counts, so that both mean the same path.
const std::string kBooks = "/api/vocabulary/official/books";

// The second book leaves out its description and counts on purpose, to show what the page makes of
// missing fields.
Json officialBooks()
{
    return Json::array({
        { { "bookId", "cet4-core" }, { "bookName", "CET-4 核心词汇" }, { "bookDesc", "大学英语四级高频词" },
            { "totalWordNum", 2607 }, { "unitCount", 3 }, { "isMember", 0 } },
        { { "bookId", "empty" }, { "bookName", "新书" } },
    });
}

Json officialUnits()
{
    return Json::array({
        { { "unitId", 1 }, { "unitName", "Unit 1" }, { "wordCount", 40 } },
        { { "unitId", 2 }, { "unitName", "Unit 2" }, { "wordCount", 38 } },
        { { "unitId", 3 }, { "unitName", "Unit 3" } },
    });
}

// Numbers the words from 1 in the order given and puts them all in unit 1, the unit the page
// previews.
Json officialWords(const std::vector<const char*>& words)
{
    Json list = Json::array();
    int relId = 0;
    for (const char* word : words) {
        list.push_back({ { "relId", ++relId }, { "unitId", 1 }, { "word", word } });
    }
    return list;
}

// Opens the page against the stub and gives each test the steps openPage, openBookAt and tick, to
// be called in that order because each needs the widgets the one before brings up. The widgets are
// looked up anew on each call, not stored. A fatal assertion inside a helper ends only that
// helper, so the test goes on to its next line.
class OfficialWordsPageTest : public QuizScreenTest {
protected:
    // Sets up routes in which everything succeeds. A test that needs another reply registers the
    // same path again, and the newer reply is the one served from then on. The empty book has no
    // words route because its words are never asked for.
    void SetUp() override
    {
        QuizScreenTest::SetUp();
        stub.onJson("GET", kBooks, quizOk(officialBooks()));
        stub.onJson("GET", "/api/vocabulary/official/books/cet4-core/units", quizOk(officialUnits()));
        stub.onJson("GET", "/api/vocabulary/official/books/cet4-core/words",
            quizOk({ { "records", officialWords({ "abandon", "ability", "abnormal", "aboard", "abolish" }) } }));
        stub.onJson("GET", "/api/vocabulary/official/books/empty/units", quizOk(Json::array()));
    }

    OfficialWordsPage* page() { return find<OfficialWordsPage>(QStringLiteral("OfficialWordsPage")); }
    OfficialBookList* list() { return page()->bookList(); }
    OfficialBookView* view() { return page()->bookView(); }
    void openPage()
    {
        open(locations::officialWords());
        ASSERT_TRUE(waitUntil([&] { return list()->currentState() == list()->booksState(); }));
    }
    // Waits only for the loading state to end, not for success, so tests of the empty and the
    // failed state can use it too. The index is the place in the list, counted from 0.
    void openBookAt(size_t index)
    {
        ASSERT_LT(index, list()->cards().size());
        click(list()->cards()[index]);
        ASSERT_TRUE(waitUntil([&] { return view()->currentUnitsState() != view()->unitsLoading(); }));
        settle();
    }
    // Finds the box by its label, so 3 means "Unit 3" and not a position. The click toggles:
    // calling it twice for one unit takes the tick away again. A unit that is not on screen is
    // reported as a failure and the test continues.
    void tick(int unitId)
    {
        const QString name = QStringLiteral("Unit %1").arg(unitId);
        for (QCheckBox* box : view()->unitBoxes()) {
            if (box->text() == name) {
                // On the box itself, at its start.
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
                settle();
                return;
            }
        }
        ADD_FAILURE() << unitId;
    }
    QColor messageColor() { return view()->messageLabel()->palette().color(QPalette::WindowText); }
};

TEST_F(OfficialWordsPageTest, BooksWithTheirCounts)
{
    openPage();
    ASSERT_EQ(list()->cards().size(), 2u);
    EXPECT_EQ(list()->cards()[0]->subtitle(), s("2607 词 · 3 单元\n大学英语四级高频词"));
    // Missing counts read 0, and there is no description line.
    EXPECT_EQ(list()->cards()[1]->subtitle(), s("0 词 · 0 单元"));
    EXPECT_TRUE(page()->refreshButton()->isVisible());
    shoot(QStringLiteral("official-books"));

    // Changing the route does nothing to the page by itself; the refresh after it fetches the new
    // reply. The same view is led from books to empty, to failure and back to books.
    stub.onJson("GET", kBooks, quizOk(Json::array()));
    click(page()->refreshButton());
    ASSERT_TRUE(waitUntil([&] { return list()->currentState() == list()->emptyState(); }));

    // A reply whose code is 500 counts as a failure and must not look like an empty list.
    stub.onJson("GET", kBooks, Json { { "code", 500 } });
    click(page()->refreshButton());
    ASSERT_TRUE(waitUntil([&] { return list()->currentState() == list()->failureState(); }));
    stub.onJson("GET", kBooks, quizOk(officialBooks()));
    click(find<QPushButton>(QStringLiteral("officialRetryButton")));
    ASSERT_TRUE(waitUntil([&] { return list()->currentState() == list()->booksState(); }));
}

TEST_F(OfficialWordsPageTest, ABookShowsItsUnitsAndTheFirstUnitsWords)
{
    openPage();
    openBookAt(0);
    EXPECT_EQ(view()->titleLabel()->text(), s("CET-4 核心词汇"));
    ASSERT_EQ(view()->unitBoxes().size(), 3u);
    EXPECT_TRUE(view()->unitBoxes().front()->isVisible());
    EXPECT_EQ(view()->previewTexts(), (QStringList { "abandon", "ability", "abnormal", "aboard", "abolish" }));
    // The full target shows that the preview asks for the first unit alone, with the first 100
    // words as one page.
    EXPECT_EQ(stub.requestsTo("/api/vocabulary/official/books/cet4-core/words").front().target,
        "/api/vocabulary/official/books/cet4-core/words?page=0&size=100&unitId=1");
    // Refreshing belongs to the list: inside a book its button gives way to the back button.
    EXPECT_FALSE(page()->refreshButton()->isVisible());
    EXPECT_TRUE(page()->appBar()->backButton()->isVisible());
    // With no unit ticked there is nothing to import, so the button is disabled and its label
    // shows 0.
    EXPECT_FALSE(view()->importUnitsButton()->isEnabled());
    EXPECT_EQ(view()->importUnitsButton()->text(), s("导入选中单元 0"));
    tick(2);
    shoot(QStringLiteral("official-book"));
}

// The order of the ticks is kept, not the order of the units. Ticking 3, 1, 2 gives 3, 1, 2; the
// next click on 1 removes it, leaving 3, 2; the last one adds it at the end, so 3, 2, 1 is sent.
TEST_F(OfficialWordsPageTest, TicksAreSentInTheOrderTicked)
{
    stub.onJson("POST", "/api/vocabulary/official/books/cet4-core/import-units", quizOk({ { "importedCount", 118 } }));
    openPage();
    openBookAt(0);
    tick(3);
    tick(1);
    tick(2);
    tick(1);
    tick(1);
    EXPECT_EQ(view()->importUnitsButton()->text(), s("导入选中单元 3"));
    ASSERT_TRUE(view()->importUnitsButton()->isEnabled());
    click(view()->importUnitsButton());
    ASSERT_TRUE(waitUntil([&] { return view()->messageLabel()->isVisible(); }));
    EXPECT_EQ(stub.requestsTo("/api/vocabulary/official/books/cet4-core/import-units").front().json(),
        (Json { { "unitIds", { 3, 2, 1 } } }));
    // The number comes from the reply's importedCount, not from the word counts of the ticked
    // units.
    EXPECT_EQ(view()->messageLabel()->text(), s("已导入 118 个单词到生词本"));
    EXPECT_EQ(messageColor(), VocabularyStyle::resultText());
    // The ticks stay.
    EXPECT_EQ(view()->importUnitsButton()->text(), s("导入选中单元 3"));
}

TEST_F(OfficialWordsPageTest, ImportsReportTheirCountOrTheirFailure)
{
    openPage();
    openBookAt(0);
    // A reply without a count reports 0.
    stub.onJson("POST", "/api/vocabulary/official/books/cet4-core/import-all", quizOk(Json::object()));
    click(view()->importAllButton());
    ASSERT_TRUE(waitUntil([&] { return view()->messageLabel()->isVisible(); }));
    EXPECT_EQ(view()->messageLabel()->text(), s("已导入 0 个单词到生词本"));
    // Zero imported words is still a success and keeps the ordinary colour.
    EXPECT_EQ(messageColor(), VocabularyStyle::resultText());

    stub.onJson("POST", "/api/vocabulary/official/books/cet4-core/import-all", Json { { "code", 403 } });
    click(view()->importAllButton());
    // The message of the first import is still visible, so waiting for visibility would pass at
    // once; the wait is for the new text instead.
    ASSERT_TRUE(waitUntil([&] { return view()->messageLabel()->text().startsWith(s("导入失败")); }));
    EXPECT_EQ(view()->messageLabel()->text(), s("导入失败：服务请求失败，请检查网络或稍后重试"));
    EXPECT_EQ(messageColor(), VocabularyStyle::failureText());
    // A failed import must give the button back, or the user could not try again.
    EXPECT_TRUE(view()->importAllButton()->isEnabled());
}

TEST_F(OfficialWordsPageTest, ABookWithoutUnitsAndBackAgain)
{
    openPage();
    openBookAt(1);
    EXPECT_EQ(view()->currentUnitsState(), view()->unitsEmpty());
    EXPECT_EQ(view()->previewTexts(), QStringList { s("（无预览）") });
    EXPECT_EQ(view()->importUnitsButton()->text(), s("导入选中单元 0"));
    EXPECT_FALSE(view()->importUnitsButton()->isEnabled());
    // Importing the whole book does not depend on ticks or units, so it stays possible even here.
    EXPECT_TRUE(view()->importAllButton()->isEnabled());
    EXPECT_TRUE(stub.requestsTo("/api/vocabulary/official/books/empty/words").empty());

    // Back to the list, as last loaded, without loading it again.
    click(page()->appBar()->backButton());
    EXPECT_FALSE(page()->openBook().has_value());
    EXPECT_EQ(list()->currentState(), list()->booksState());
    // One request in all: going back shows the list already held, and only a refresh would ask for
    // it again.
    EXPECT_EQ(stub.requestsTo(kBooks).size(), 1u);
    EXPECT_TRUE(page()->refreshButton()->isVisible());

    // Opening a book again loads its units again and forgets the ticks and the message.
    stub.onJson("POST", "/api/vocabulary/official/books/cet4-core/import-units", quizOk({ { "importedCount", 1 } }));
    openBookAt(0);
    tick(2);
    click(view()->importUnitsButton());
    // The message has to be on screen before leaving, otherwise its absence after reopening would
    // prove nothing.
    ASSERT_TRUE(waitUntil([&] { return view()->messageLabel()->isVisible(); }));
    click(page()->appBar()->backButton());
    openBookAt(0);
    // One request for each time the book was opened, so units are not kept between visits the way
    // the list is.
    EXPECT_EQ(stub.requestsTo("/api/vocabulary/official/books/cet4-core/units").size(), 2u);
    EXPECT_FALSE(view()->messageLabel()->isVisible());
    EXPECT_EQ(view()->importUnitsButton()->text(), s("导入选中单元 0"));
    for (QCheckBox* box : view()->unitBoxes()) {
        EXPECT_FALSE(box->isChecked());
    }
}

// The units themselves arrive, but the words of the first unit fail, and that alone puts the whole
// units area into its failure state.
TEST_F(OfficialWordsPageTest, UnitsThatFailToLoad)
{
    stub.onJson("GET", "/api/vocabulary/official/books/cet4-core/words", Json { { "code", 500 } });
    openPage();
    openBookAt(0);
    EXPECT_EQ(view()->currentUnitsState(), view()->unitsFailure());
    EXPECT_EQ(view()->previewTexts(), QStringList { s("（无预览）") });
}

// Holds back the reply for one book, leaves it, opens another and only then lets the reply
// through. A page that took whatever arrives last would show the single "Stale unit" under the
// title of the other book.
TEST_F(OfficialWordsPageTest, LateUnitsOfABookLeftBehindAreDropped)
{
    stub.onJson("GET", "/api/vocabulary/official/books/empty/units",
        quizOk(Json::array({ { { "unitId", 9 }, { "unitName", "Stale unit" } } })));
    const auto late = stub.hold("GET", "/api/vocabulary/official/books/empty/units");
    openPage();
    // Clicks the card directly because openBookAt waits for loading to end, which cannot happen
    // while the reply is held.
    click(list()->cards()[1]);
    // The request must have reached the stub before the page goes back, or there would be no late
    // reply to drop.
    ASSERT_TRUE(waitUntil([&] { return late->waiting() == 1; }));
    click(page()->appBar()->backButton());
    openBookAt(0);
    late->release();
    // The late reply, and whatever it set off, has been dealt with: it never replaces the units of
    // the book on screen.
    ASSERT_TRUE(waitUntil([&] { return calls->idle(); }));
    settle();
    // Three boxes are the open book's own units; the late reply would have left one.
    ASSERT_EQ(view()->unitBoxes().size(), 3u);
    EXPECT_EQ(view()->unitBoxes().front()->text(), s("Unit 1"));
    EXPECT_EQ(view()->titleLabel()->text(), s("CET-4 核心词汇"));
}

} // namespace
} // namespace kestrine::test
