// Study cards: collecting quotes, candidates made from an analysis result, status and answer
// changes, and the watched lists.
#include "study/study_fixture.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using StudyCardsTest = StudyTest;

// The same quote is collected at three offsets. The second call at offset 0 brings a different
// answer, yet the row keeps the first answer and local version 1, so a repeat neither overwrites
// nor counts as a change.
TEST_F(StudyCardsTest, CollectingAQuoteMakesOneActiveCardPerOffset)
{
    const QString text
        = s("fox ") + QString(150, QLatin1Char('x')) + s(" fox ") + QString(20, QLatin1Char('y')) + s(" fox");
    const QString id = importText(text);
    await(repo->addCard(id, s("fox"), s("狐狸"), 0, s("word")));
    await(repo->addCard(id, s("fox"), s("another answer"), 0, s("word")));
    // The search starts at 1 and finds the space at 154, so the middle quote stands at 155. The
    // last one stands at 180 in a text of 183 code units.
    const qint64 middle = text.indexOf(s(" fox "), 1) + 1;
    await(repo->addCard(id, s("fox"), s("狐狸"), middle, s("word")));
    const qint64 last = text.size() - 3;
    await(repo->addCard(id, s("fox"), s("狐狸"), last, s("word")));

    const auto cards = cardRows(id);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].answer, s("狐狸"));
    EXPECT_EQ(cards[0].status, s("active"));
    EXPECT_EQ(cards[0].origin, s("user"));
    EXPECT_EQ(cards[0].notebookId, s("nb"));
    EXPECT_EQ(cards[0].ownerId, -1);
    EXPECT_EQ(cards[0].stage, 0);
    EXPECT_EQ(cards[0].localVersion, 1);
    EXPECT_EQ(cards[0].dueAt.toSecsSinceEpoch(), data.clock->now().toSecsSinceEpoch());
    // Context: 100 code units on each side, held within the text.
    EXPECT_EQ(cards[0].contextText, text.left(103));
    // The window is 100 + 3 + 100 units starting at 55. It would run to 258, and mid() stops at
    // 183, which matches the clipping expected of the repository.
    EXPECT_EQ(cards[1].contextText, text.mid(middle - 100, 203));
    EXPECT_EQ(cards[2].contextText, text.mid(last - 100));
}

TEST_F(StudyCardsTest, RefusesAQuoteThatNoLongerStandsThere)
{
    const QString id = importText(s("The quick fox."));
    // In these 14 units "fox" stands at 10. The cases are a mismatch at 4, an empty quote, a
    // negative offset, a quote that would end at 15, and an offset far past the end.
    for (const auto& [quote, offset] : std::vector<std::pair<QString, qint64>> {
             { s("fox"), 4 }, { QString(), 4 }, { s("The"), -1 }, { s("fox."), 11 }, { s("x"), 99 } }) {
        EXPECT_EQ(failureOf(repo->addCard(id, quote, s("a"), offset, s("word"))), s("选区已失效"))
            << quote.toStdString();
    }
    data.addNotebook(s("nb-seven"), 7);
    data.addDocument(s("doc-seven"), s("nb-seven"), 7, s("The quick fox."));
    // Quote and offset would fit here, so the owner alone causes the refusal, and the message is
    // the one for a missing document.
    EXPECT_EQ(failureOf(repo->addCard(s("doc-seven"), s("fox"), s("a"), 10, s("word"))), s("资料不存在"));
    EXPECT_TRUE(cardRows(id).empty());
}

TEST_F(StudyCardsTest, CollectingACandidateActivatesIt)
{
    const QString id = importText(s("The quick fox."));
    await(repo->addCard(id, s("fox"), s("狐狸 (AI)"), 10, s("word"), true, s("ai")));
    // A repeated candidate leaves the first one as it was; the version of 2 expected below leaves
    // room for one later change.
    await(repo->addCard(id, s("fox"), s("ignored"), 10, s("word"), true, s("ai")));
    ASSERT_EQ(cardRows(id).size(), 1u);
    EXPECT_EQ(cardRows(id)[0].status, s("candidate"));

    // Collecting by hand at a candidate's offset promotes that row. Status and version change,
    // while the answer and the origin "ai" stay and "mine" is dropped.
    await(repo->addCard(id, s("fox"), s("mine"), 10, s("word")));
    const auto cards = cardRows(id);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].status, s("active"));
    EXPECT_EQ(cards[0].answer, s("狐狸 (AI)"));
    EXPECT_EQ(cards[0].origin, s("ai"));
    EXPECT_EQ(cards[0].localVersion, 2);

    // A dismissed card blocks nothing.
    await(repo->setCardStatus(cards[0].id, s("dismissed")));
    await(repo->addCard(id, s("fox"), s("new"), 10, s("word")));
    EXPECT_EQ(cardRows(id).size(), 2u);
    EXPECT_EQ(cardRows(id)[1].status, s("active"));
}

TEST_F(StudyCardsTest, CandidatesFromAResultInOrder)
{
    // Two chapters; the result belongs to the second.
    const QString second = s("The fox saw a dog. The fox ran. Then it slept, although it was noon.");
    // The second sentence block starts at 4002. Card offsets count from the start of the document,
    // not of the chapter, so "fox" is expected at 4002 + 4 = 4006.
    const QString text = QString(2000, QLatin1Char('a')) + s("\n\n") + QString(2000, QLatin1Char('b')) + second;
    const QString id = importText(text);
    const auto chapters = chapterRows(id);
    ASSERT_EQ(chapters.size(), 2u);
    const qint64 secondAt = text.size() - second.size();
    ASSERT_LT(chapters[1].startOffset, secondAt);

    // Entries that must yield no card are mixed in: isComplex as a string instead of a boolean, a
    // bare number among the words, empty or absent text, and passages that don't occur in the
    // chapter. One bad entry must not stop the rest.
    const Json result = {
        { "sentences",
            { { { "text", "The fox ran." }, { "translation", "狐狸跑了。" }, { "isComplex", true },
                  { "examPoints", { "过去时", "主谓" } } },
                { { "text", "The fox saw a dog." }, { "translation", "x" }, { "isComplex", "true" } },
                { { "text", "Then it slept, although it was noon." }, { "isComplex", true } },
                { { "text", "Not in the chapter." }, { "isComplex", true } } } },
        { "words",
            { { { "text", "dog" }, { "meaningCn", "狗" } }, { { "text", "fox" }, { "meaningCn", "狐狸" } }, 7,
                { { "text", "" } }, { { "meaningCn", "no text" } }, { { "text", "cat" }, { "meaningCn", "猫" } },
                { { "text", "noon" }, { "level", 2 } } } },
    };
    stub.onJson("GET", "/api/tasks/9", studyOk({ { "status", "COMPLETED" } }));
    stub.onJson("GET", "/api/articles/55/annotations", studyOk(result));
    markSubmitted(chapters[1].id, s("queued"));
    // A card already at the first "dog" keeps the candidate out.
    const qint64 dogAt = text.indexOf(s("dog"));
    await(repo->addCard(id, s("dog"), s("mine"), dogAt, s("word")));

    await(repo->refresh(chapters[1].id));
    const auto cards = cardRows(id);
    QStringList quotes;
    for (const auto& card : cards) {
        quotes << card.quote;
    }
    // Rows come in the order of creation, words before sentences, not by offset: within the block
    // "fox" is at 4, "noon" at 63 and "The fox ran." at 19. The leading "dog" is the card
    // collected by hand.
    EXPECT_EQ(quotes,
        QStringList({ s("dog"), s("fox"), s("noon"), s("The fox ran."), s("Then it slept, although it was noon.") }));
    EXPECT_EQ(cards[1].startOffset, secondAt + second.indexOf(s("fox")));
    EXPECT_EQ(cards[1].answer, s("狐狸"));
    EXPECT_EQ(cards[1].kind, s("word"));
    EXPECT_EQ(cards[1].origin, s("ai"));
    EXPECT_EQ(cards[1].status, s("candidate"));
    EXPECT_EQ(cards[2].answer, QString());
    EXPECT_EQ(cards[3].kind, s("sentence"));
    EXPECT_EQ(cards[3].answer, s("狐狸跑了。\n[过去时, 主谓]"));
    EXPECT_EQ(cards[3].startOffset, secondAt + second.indexOf(s("The fox ran.")));
    // A sentence answer is the translation, a line break and the bracketed exam points. With
    // neither present the line break remains, whereas a word without a meaning gets an empty
    // answer.
    EXPECT_EQ(cards[4].answer, s("\n"));
}

TEST_F(StudyCardsTest, StatusAndAnswerChanges)
{
    const QString id = importText(s("The quick fox."));
    await(repo->addCard(id, s("fox"), s("狐狸"), 10, s("word"), true, s("ai")));
    const QString card = cardRows(id)[0].id;

    EXPECT_EQ(failureOf(repo->setCardStatus(card, s("candidate"))), s("卡片状态无效"));
    // The status is checked before the card is looked up, so an unknown card with a bad status
    // gets the status message.
    EXPECT_EQ(failureOf(repo->setCardStatus(s("no-such-card"), s("candidate"))), s("卡片状态无效"));
    // Moving the clock separates the time of change from the time of creation. Activation and
    // editing renew updatedAt but leave dueAt behind it, and each adds one to the version: 1, 2,
    // 3.
    data.clock->advance(std::chrono::minutes(5));
    await(repo->setCardStatus(card, s("active")));
    await(repo->editCard(card, QString()));
    StudyCard row = cardRows(id)[0];
    EXPECT_EQ(row.status, s("active"));
    EXPECT_EQ(row.answer, QString());
    EXPECT_EQ(row.localVersion, 3);
    EXPECT_EQ(row.updatedAt.toSecsSinceEpoch(), data.clock->now().toSecsSinceEpoch());
    EXPECT_LT(row.dueAt, row.updatedAt);

    await(repo->setCardStatus(card, s("deleted")));
    // Deletion is final. Even a second "deleted" is refused as if the card didn't exist, although
    // its row stays in the table.
    for (const char* status : { "active", "dismissed", "deleted" }) {
        EXPECT_EQ(failureOf(repo->setCardStatus(card, s(status))), s("卡片不存在")) << status;
    }
    EXPECT_EQ(failureOf(repo->editCard(card, s("x"))), s("卡片不存在"));
    EXPECT_EQ(cardRows(id)[0].status, s("deleted"));
}

TEST_F(StudyCardsTest, WatchedListsShowLiveCardsOfLiveDocuments)
{
    const QString first = importText(s("One fox."));
    const QString second = importText(s("Two dogs."));
    await(repo->addCard(first, s("fox"), s("狐狸"), 4, s("word")));
    data.clock->advance(std::chrono::seconds(5));
    await(repo->addCard(second, s("dogs"), s("狗"), 4, s("word"), true, s("ai")));
    await(repo->addCard(first, s("One"), s("一"), 0, s("word")));

    // The callbacks write to these two by reference, so they must outlive the subscriptions. Being
    // declared first, they are destroyed last.
    std::optional<std::vector<CardInfo>> all;
    std::optional<std::vector<CardInfo>> ofFirst;
    WatchSubscription watchAll
        = repo->cards(std::nullopt, [&](std::vector<CardInfo> cards) { all = std::move(cards); });
    WatchSubscription watchFirst = repo->cards(first, [&](std::vector<CardInfo> cards) { ofFirst = std::move(cards); });
    // Watch results arrive through the event loop, hence the waiting. The candidate counts as live
    // and is among the three.
    ASSERT_TRUE(waitUntil([&] { return all && all->size() == 3 && ofFirst && ofFirst->size() == 2; }));
    EXPECT_EQ((*all)[0].quote, s("fox"));
    EXPECT_EQ((*all)[1].quote, s("dogs"));
    EXPECT_EQ((*all)[2].quote, s("One"));
    EXPECT_EQ((*all)[1].status, s("candidate"));
    EXPECT_EQ((*all)[1].notebookId, s("nb"));

    // Index 1 of the first document's list is "One", so "fox" stays active for the check of its
    // row further down.
    await(repo->setCardStatus((*ofFirst)[1].id, s("dismissed")));
    ASSERT_TRUE(waitUntil([&] { return ofFirst->size() == 1 && all->size() == 2; }));

    // Deleting the document hides its cards; their rows keep their status.
    await(data.db->update(DocumentsCompanion { .deletedAt = std::optional<QDateTime>(secs(1'700'000'000)) },
        DocumentsTable::id == first));
    ASSERT_TRUE(waitUntil([&] { return ofFirst->empty() && all->size() == 1; }));
    EXPECT_EQ(cardRows(first)[0].status, s("active"));

    // Another owner's repository sees none of them.
    StudyRepository other(data.db, 7, remote, data.clock);
    std::optional<std::vector<CardInfo>> foreign;
    WatchSubscription watchForeign
        = other.cards(std::nullopt, [&](std::vector<CardInfo> cards) { foreign = std::move(cards); });
    // Waiting for a value tells a delivered empty list from no delivery yet; checking for
    // emptiness at once would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return foreign.has_value(); }));
    EXPECT_TRUE(foreign->empty());
}

} // namespace
} // namespace kestrine::test
