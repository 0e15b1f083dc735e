// The cards page: candidate and accepted modes, the filters, batches that stop at the first
// failure, and the card's dialog with the way back to the passage.
#include "study/study_screen_fixture.h"

#include "core/design_system/widgets/toggle_switch.h"
#include "core/navigation/locations.h"
#include "core/persistence/app_database.h"
#include "features/study/domain/study_screen_rules.h"
#include "features/study/presentation/cards_page.h"
#include "features/study/presentation/study_card_tile.h"
#include "shared/widgets/edit_dialog.h"
#include "shared/widgets/elided_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// The quotes passed to card() are looked up here with indexOf to get their offsets, so each must
// occur with the same letter case. The & and ? matter for the link back to the passage, where both
// have to be escaped.
const QString kCardsText
    = QStringLiteral("The Quick fox jumps over salt & pepper? and a lazy dog; every word here may become a card.");

class CardsPageTest : public StudyScreenTest {
protected:
    void SetUp() override
    {
        // gtest calls just this override, so the base set-up has to be run explicitly, ahead of
        // the import.
        StudyScreenTest::SetUp();
        doc = importText(kCardsText, s("Fox"));
    }
    CardsPage* page() { return find<CardsPage>(QStringLiteral("CardsPage")); }
    QStringList quotes()
    {
        QStringList shown;
        for (StudyCardTile* tile : page()->tiles()) {
            shown << tile->card().quote;
        }
        return shown;
    }
    // Void because a failing ASSERT returns from the function it stands in; a missing page ends
    // this helper, not the calling test.
    void openCards(const QString& location)
    {
        open(location);
        ASSERT_NE(page(), nullptr);
        settle();
    }
    // Returns the new card's id. The candidate flag decides which of the page's two modes lists
    // the card.
    QString card(const char* quote, const char* answer, bool candidate, const char* kind = "word")
    {
        const QString q = s(quote);
        return addCard(doc, q, s(answer), kCardsText.indexOf(q), s(kind), candidate);
    }
    QString doc;
};

// A card must meet all the conditions; an empty search, an empty notebook and the kind "all" do
// not restrict. The search ignores case and runs over quote and answer joined by a space, which is
// why "k f" matches Quick and fast.
TEST(StudyScreenRules, CardsPassTheFiltersTogether)
{
    CardInfo card;
    card.status = QStringLiteral("candidate");
    card.kind = QStringLiteral("word");
    card.notebookId = QStringLiteral("nb");
    card.quote = QStringLiteral("Quick");
    card.answer = QStringLiteral("fast");
    const struct {
        CardFilter filter;
        bool passes;
    } cases[] = {
        { { true, {}, QStringLiteral("all"), {} }, true },
        { { false, {}, QStringLiteral("all"), {} }, false },
        { { true, QStringLiteral("quick"), QStringLiteral("word"), QStringLiteral("nb") }, true },
        { { true, QStringLiteral("k f"), QStringLiteral("all"), {} }, true },
        { { true, {}, QStringLiteral("sentence"), {} }, false },
        { { true, {}, QStringLiteral("all"), QStringLiteral("other") }, false },
        { { true, QStringLiteral("slow"), QStringLiteral("all"), {} }, false },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cardMatches(card, cases[i].filter), cases[i].passes) << i;
    }
}

TEST_F(CardsPageTest, ADocumentOpensOnItsCandidatesAndSwitchesToItsAcceptedCards)
{
    card("Quick", "", true);
    card("lazy dog", "懒狗", true, "sentence");
    card("fox", "狐狸", false);
    openCards(locations::document(doc).cards());
    ASSERT_TRUE(waitUntil([&] { return page()->tiles().size() == 2; }));
    // A document's page offers no choice of notebook, so the box is absent rather than hidden.
    EXPECT_EQ(page()->notebookBox(), nullptr);
    EXPECT_TRUE(page()->selectAllButton()->isVisible());
    EXPECT_EQ(page()->tiles()[0]->answerLabel()->text(), s("尚未填写释义，点击编辑"));
    EXPECT_TRUE(page()->tiles()[0]->tickBox()->isVisible());
    shoot(QStringLiteral("cards_page_candidates"));

    // Ticking and selecting all belong to the candidates, so both controls go when the accepted
    // cards are shown.
    click(page()->modeSwitch());
    EXPECT_EQ(quotes(), QStringList { s("fox") });
    EXPECT_FALSE(page()->selectAllButton()->isVisible());
    EXPECT_FALSE(page()->tiles()[0]->tickBox()->isVisible());
}

TEST_F(CardsPageTest, AllCardsOfferTheNotebooksAndTheSearchIgnoresCase)
{
    data.addNotebook(s("nb2"), owner, false, 3, false, s("Second"));
    const QString other
        = await(repo->importDocument(s("nb2"), s("Other"), s("Another text"), s("Another text"), s("text")));
    card("Quick", "fast", false);
    card("fox", "a QUICK animal", false);
    card("lazy dog", "懒狗", true);
    addCard(other, s("Another"), s("另一个"), 0, s("word"), false);
    openCards(locations::allCards());
    // Four cards exist, but lazy dog is still a candidate and this view starts with the accepted
    // ones, so three tiles appear.
    ASSERT_TRUE(waitUntil([&] { return page()->tiles().size() == 3; }));
    QComboBox* box = page()->notebookBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(waitUntil([&] { return box->count() == 3; }));
    EXPECT_EQ(box->itemText(0), s("全部笔记本"));
    EXPECT_EQ(box->currentIndex(), 0);
    shoot(QStringLiteral("cards_page_active"));

    const int second = box->findText(s("Second"));
    ASSERT_GE(second, 0);
    box->setCurrentIndex(second);
    // QComboBox emits activated for a choice made by the user and not for setCurrentIndex, so the
    // signal is sent by hand.
    Q_EMIT box->activated(second);
    settle();
    EXPECT_EQ(quotes(), QStringList { s("Another") });
    EXPECT_EQ(box->currentText(), s("Second"));

    box->setCurrentIndex(0);
    Q_EMIT box->activated(0);
    // Matches two cards through different fields: Quick by its quote, and fox by its answer, "a
    // QUICK animal".
    page()->searchField()->setText(s("QUICK"));
    settle();
    EXPECT_EQ(quotes().size(), 2);
    EXPECT_TRUE(quotes().contains(s("Quick")));
    EXPECT_TRUE(quotes().contains(s("fox")));
    page()->searchField()->setText(s("nothing like it"));
    settle();
    EXPECT_EQ(labelText(QStringLiteral("cardsMessage")), s("暂无匹配卡片。阅读时选择词句即可收藏。"));
}

TEST_F(CardsPageTest, SelectAllTakesWhatPassesAndChipsKeepTheSelection)
{
    const QString word = card("Quick", "", true);
    card("lazy dog", "", true, "sentence");
    openCards(locations::document(doc).cards());
    ASSERT_TRUE(waitUntil([&] { return page()->tiles().size() == 2; }));
    click(page()->kindChips()[1]);
    EXPECT_EQ(page()->filter().kind, s("word"));
    // Select all works on the cards that pass the filter, so with the word chip on, the sentence
    // card lazy dog stays out. Changing the chip afterwards does not clear the selection, and the
    // accept button counts it as 1.
    click(page()->selectAllButton());
    EXPECT_EQ(page()->selection(), QStringList { word });
    click(page()->kindChips()[0]);
    EXPECT_EQ(page()->selection(), QStringList { word });
    EXPECT_EQ(page()->acceptButton()->text(), s("确认收藏 1"));
}

TEST_F(CardsPageTest, ABatchStopsAtItsFirstFailureAndKeepsTheRest)
{
    QStringList ids;
    for (const char* quote : { "The", "Quick", "fox", "jumps", "over" }) {
        ids << card(quote, "", true);
    }
    openCards(locations::document(doc).cards());
    ASSERT_TRUE(waitUntil([&] { return page()->tiles().size() == 5; }));
    click(page()->selectAllButton());
    ASSERT_EQ(page()->selection().size(), 5);
    // The third card goes away behind the page's back; the selection still holds it.
    StudyCardsCompanion gone;
    gone.status = QStringLiteral("deleted");
    // Written straight to the database, past the page's own actions; the tiles drop to four once
    // the change reaches the list.
    await(data.db->update(std::move(gone), StudyCardsTable::id == ids[2]));
    ASSERT_TRUE(waitUntil([&] { return page()->tiles().size() == 4; }));
    const QStringList selected = page()->selection();

    click(page()->acceptButton());
    ASSERT_TRUE(waitUntil([&] { return !page()->isBusy(); }));
    settle();
    // Cards are accepted in selection order. Two succeed, the third fails and the batch stops, so
    // of five selected three remain: the deleted card and the two not yet tried. The two tiles
    // left are those untried ones.
    EXPECT_EQ(page()->selection(), selected.mid(2));
    EXPECT_EQ(page()->tiles().size(), 2);
    QStringList snack;
    // The message is looked for by its text among the visible labels, so a hidden label cannot
    // satisfy the check.
    for (QLabel* label : window().findChildren<QLabel*>()) {
        if (label->isVisible()) {
            snack << label->text();
        }
    }
    EXPECT_TRUE(snack.contains(s("部分操作失败，已成功项保留，请重试")));
    size_t active = 0;
    // Counted from the stored rows, to show that the two accepted cards were kept and not rolled
    // back.
    for (const StudyCard& row : cardRows(doc)) {
        active += row.status == QLatin1String("active") ? 1 : 0;
    }
    EXPECT_EQ(active, 2u);
}

TEST_F(CardsPageTest, TheDetailLeadsBackToThePassageWithTheWholeQuote)
{
    const QString quote = s("salt & pepper?");
    card("salt & pepper?", "调味", false, "sentence");
    openCards(locations::allCards());
    ASSERT_TRUE(waitUntil([&] { return page()->tiles().size() == 1; }));
    click(page()->tiles()[0]);
    ASSERT_TRUE(waitUntil([&] { return find<EditDialog>() != nullptr; }));
    const QString origin = labelText(QStringLiteral("detailOrigin"));
    EXPECT_TRUE(origin.startsWith(s("来源：主动收藏 · 下次复习："))) << origin.toStdString();
    EXPECT_EQ(origin.size(), s("来源：主动收藏 · 下次复习：").size() + 16);
    shoot(QStringLiteral("cards_page_detail"));

    click(find<QPushButton>(QStringLiteral("detailBack")));
    ASSERT_TRUE(waitUntil([&] { return location().contains(QStringLiteral("/read")); }));
    // The passage starts at character 25 of the text. The location carries that offset and the
    // percent-encoded quote; a bare & would end the query value early and cut the quote after
    // salt.
    const qint64 offset = kCardsText.indexOf(quote);
    EXPECT_EQ(location(), locations::document(doc).read(offset, quote));
    EXPECT_TRUE(location().contains(QStringLiteral("quote=salt%20%26%20pepper%3F")));
    EXPECT_EQ(find<EditDialog>(), nullptr);
}

TEST_F(CardsPageTest, TheAnswerIsSavedAsTypedAndTheCardCanBeDeleted)
{
    const QString id = card("Quick", "", false);
    openCards(locations::allCards());
    ASSERT_TRUE(waitUntil([&] { return page()->tiles().size() == 1; }));
    click(page()->tiles()[0]);
    ASSERT_TRUE(waitUntil([&] { return find<EditDialog>() != nullptr; }));
    // Three spaces are stored as they are: the answer is neither trimmed nor refused as blank.
    find<QPlainTextEdit>(QStringLiteral("detailAnswer"))->setPlainText(s("   "));
    click(find<EditDialog>()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return find<EditDialog>() == nullptr; }));
    EXPECT_EQ(cardRows(doc)[0].answer, s("   "));

    click(page()->tiles()[0]);
    ASSERT_TRUE(waitUntil([&] { return find<EditDialog>() != nullptr; }));
    click(find<QPushButton>(QStringLiteral("detailDelete")));
    QPushButton* confirm = nullptr;
    // The confirming button is found by its caption, and the search is repeated until such a
    // button is visible. The loop has no break, so the last match in the window is the one
    // clicked.
    ASSERT_TRUE(waitUntil([&] {
        for (QPushButton* button : window().findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text() == s("删除")) {
                confirm = button;
            }
        }
        return confirm != nullptr;
    }));
    click(confirm);
    ASSERT_TRUE(waitUntil([&] { return find<EditDialog>() == nullptr; }));
    // Deleting marks the row and leaves it in the table, so cardRows still returns it under the
    // same id.
    EXPECT_EQ(cardRows(doc)[0].status, s("deleted"));
    EXPECT_EQ(cardRows(doc)[0].id, id);
}

} // namespace
} // namespace kestrine::test
