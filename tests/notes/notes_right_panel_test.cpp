/*
 * Drives the right panel of an open note through its real widgets: rows and files go in through
 * the notes fixture, the panel is opened, and the tests wait until its lists have loaded before
 * they click or compare. Tab labels, list states and empty messages show what the panel made of
 * the data. Sentence tests then read the table back, and the signed-in ones also look at the
 * requests that reached the stub service. Stub replies are set before the panel opens, because
 * opening it starts the loading.
 */
#include "notes/right_panel_fixture.h"

#include "features/notes/presentation/library/notes_add_sentence_dialog.h"
#include "features/notes/presentation/library/notes_attachments_tab.h"
#include "features/notes/presentation/library/notes_panel_list_view.h"
#include "features/notes/presentation/library/notes_right_panel_cards.h"
#include "features/vocabulary/vocabulary_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "support/app_harness.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

using Tab = NotesRightPanel::Tab;
using ListState = NotesPanelListView::State;

// The result holds a value whatever the text is, so a column that should stay unset needs
// std::nullopt instead, as addWord does for a null phonetic.
std::optional<QString> opt(const char* text)
{
    return QString::fromUtf8(text);
}

// A note "n1" with its article row, bound to the service as article 55.
qint64 addBoundNote(NotesFixture& f, const QString& noteId = QStringLiteral("n1"))
{
    // The service article id 55 is what the signed-in tests meet again in the path
    // /vocabulary/article/55 and in the body of a new sentence. The returned value is the local
    // row id, a different number space.
    return f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .title = opt("Bound"),
            .fileName = std::optional<QString>(noteId + QStringLiteral(".md")),
            .syncId = std::optional<QString>(noteId),
            .serverArticleId = std::optional<qint64>(55) }));
}

// The annotation is tied to its note by the article's row id written as text, unlike words and
// sentences, which store it as a number.
void addAnnotation(NotesFixture& f, qint64 articleId, const QString& id, const QString& text, const QString& note)
{
    await(f.db->insert(NoteAnnotationsCompanion::insert({ .id = id,
                                                            .documentId = QString::number(articleId),
                                                            .ownerId = 0,
                                                            .type = QStringLiteral("note"),
                                                            .colorValue = 0xFFFFC107,
                                                            .selectedText = text,
                                                            .startOffset = 0,
                                                            .endOffset = 5 },
        { .note = note })));
}

void addWord(
    NotesFixture& f, qint64 articleId, const QString& word, const char* meaning, const char* phonetic = nullptr)
{
    await(f.db->insert(LocalVocabulariesCompanion::insert({ .ownerId = 0, .articleId = articleId, .word = word },
        { .phonetic = phonetic ? opt(phonetic) : std::nullopt, .meaningCn = opt(meaning) })));
}

// Returns the new row id. Mind the order of the optional arguments: service id, tags, remark,
// while the record below names the remark before the tags. Rows are stored under owner 0, and the
// signed-in delete test expects them in its list too.
qint64 addSentenceRow(NotesFixture& f, qint64 articleId, const QString& text, std::optional<qint64> serverId = {},
    std::optional<QString> tags = {}, std::optional<QString> remark = {})
{
    return await(
        f.db->insert(LocalSentencesCompanion::insert({ .ownerId = 0, .articleId = articleId, .sentenceText = text },
            { .remark = remark, .tags = tags, .serverId = serverId })));
}

// Gives one line per row as text|remark|tags|service id, in row order, with "-" for a column that
// is not set. A sentence saved through the service reads "Hi there.|你好|-|91". An empty but set
// column would show nothing between the bars, so the two cases stay apart.
QStringList sentenceTexts(NotesFixture& f)
{
    QStringList texts;
    for (const LocalSentence& row :
        await(f.db->select<LocalSentencesTable>({ .orderBy = { LocalSentencesTable::id.asc() } }))) {
        texts << row.sentenceText + QLatin1Char('|') + row.remark.value_or(s("-")) + QLatin1Char('|')
                + row.tags.value_or(s("-")) + QLatin1Char('|')
                + (row.serverId ? QString::number(*row.serverId) : s("-"));
    }
    return texts;
}

// Any state but Loading counts, so an empty list is settled as well. A test that needs entries has
// to wait for Items or for a label.
bool settled(NotesRightPanel* panel, Tab tab)
{
    const ListState state = panel->listView(tab)->state();
    return state != ListState::Loading;
}

// The attachments tab owns its list view, so it is reached through attachmentsTab() and not
// through listView(tab).
bool allSettled(NotesRightPanel* panel)
{
    return settled(panel, Tab::Annotation) && settled(panel, Tab::Vocabulary) && settled(panel, Tab::Sentence)
        && panel->attachmentsTab()->listView()->state() != ListState::Loading;
}

QStringList tabLabels(NotesRightPanel* panel)
{
    QStringList labels;
    for (Tab tab : { Tab::Annotation, Tab::Vocabulary, Tab::Sentence, Tab::Attachment }) {
        labels << panel->tabButton(tab)->text();
    }
    return labels;
}

// Answers the dialog on top with the sentence, the remark and the tags.
void fillSentenceDialog(RightPanelFixture& t, const QString& sentence, const QString& remark, const QString& tags)
{
    // A failed ASSERT leaves just this helper, not the test that called it. The wait is needed
    // because the dialog opens after the click that asks for it, and saving before it is on top
    // would have no target.
    ASSERT_TRUE(waitUntil([&t] { return qobject_cast<NotesAddSentenceDialog*>(t.host->topModalContent()); }));
    auto* dialog = qobject_cast<NotesAddSentenceDialog*>(t.host->topModalContent());
    dialog->sentenceField()->setPlainText(sentence);
    dialog->remarkField()->setPlainText(remark);
    dialog->tagsField()->setText(tags);
    dialog->saveButton()->click();
}

void confirmDelete(RightPanelFixture& t, bool yes)
{
    ASSERT_TRUE(waitUntil([&t] { return qobject_cast<AlertDialog*>(t.host->topModalContent()); }));
    // Button 1 of the alert confirms the deletion and button 0 declines it.
    qobject_cast<AlertDialog*>(t.host->topModalContent())->button(yes ? 1 : 0)->click();
}

} // namespace

TEST(NotesRightPanelTabs, ShowCountsFromOneOnAndEachTabsEmptyState)
{
    RightPanelFixture t;
    const qint64 article = t.notes.addNote(s("n1"), std::nullopt);
    addAnnotation(t.notes, article, s("a1"), s("Hello"), s("greeting"));
    // The annotation has an empty remark but must still count, which makes the label 3.
    addAnnotation(t.notes, article, s("a2"), s("World"), QString());
    addAnnotation(t.notes, article, s("a3"), s("Again"), s("x"));
    addWord(t.notes, article, s("apple"), "苹果", "/ˈæp.əl/");
    NotesRightPanel* panel = t.openPanel(s("n1"), std::nullopt);
    // Settled lists alone are not enough. Without an article the tabs are Empty too, as the next
    // test shows, so the wait also asks for the article id that the panel looks up from the note
    // id.
    ASSERT_TRUE(waitUntil([panel] { return allSettled(panel) && panel->articleId(); }));

    EXPECT_EQ(panel->activeTab(), Tab::Annotation);
    // A count is shown from one upwards. The sentence and attachment tabs have nothing to list and
    // keep the bare label.
    EXPECT_EQ(tabLabels(panel), QStringList({ s("批注 3"), s("生词 1"), s("好句"), s("附件") }));
    EXPECT_EQ(panel->listView(Tab::Annotation)->items().size(), 3u);
    EXPECT_EQ(panel->listView(Tab::Sentence)->state(), ListState::Empty);
    EXPECT_EQ(panel->listView(Tab::Sentence)->emptyMessage(), s("暂无收藏好句"));
    EXPECT_EQ(panel->attachmentsTab()->listView()->emptyMessage(), s("暂无附件"));
    // Visibility is asked relative to the list's parent. The sentence tab is not the active one
    // here, so asking whether the button is on screen would answer no whatever its own setting.
    EXPECT_TRUE(panel->addSentenceButton()->isVisibleTo(panel->listView(Tab::Sentence)->parentWidget()));

    // A panel for a note without annotations: the label alone, and the tab's own message.
    t.notes.addNote(s("n2"), std::nullopt);
    panel = t.openPanel(s("n2"), std::nullopt);
    ASSERT_TRUE(waitUntil([panel] { return allSettled(panel) && panel->articleId(); }));
    EXPECT_EQ(tabLabels(panel), QStringList({ s("批注"), s("生词"), s("好句"), s("附件") }));
    EXPECT_EQ(panel->listView(Tab::Annotation)->emptyMessage(), s("选中文本后点击「添加批注」"));
    EXPECT_EQ(panel->listView(Tab::Vocabulary)->emptyMessage(), s("使用「切句与词库识别」或「AI翻译」\n自动生成生词"));
}

TEST(NotesRightPanelTabs, WithoutANoteEveryTabSaysNoData)
{
    RightPanelFixture t;
    NotesRightPanel* panel = t.openPanel(std::nullopt, std::nullopt);
    // Nothing is awaited: with neither a note nor an article the panel must be right as soon as it
    // is open.
    EXPECT_EQ(tabLabels(panel), QStringList({ s("批注"), s("生词"), s("好句"), s("附件") }));
    for (Tab tab : { Tab::Annotation, Tab::Vocabulary, Tab::Sentence }) {
        EXPECT_EQ(panel->listView(tab)->state(), ListState::Empty);
        EXPECT_EQ(panel->listView(tab)->emptyMessage(), s("暂无数据"));
    }
    EXPECT_EQ(panel->attachmentsTab()->listView()->emptyMessage(), s("暂无数据"));
    EXPECT_FALSE(panel->addSentenceButton()->isVisibleTo(panel));
}

TEST(NotesRightPanelTabs, ALocalNoteWithoutArticleRowListsOnlyItsAttachments)
{
    RightPanelFixture t;
    // The note exists as a file and an attachment, with no article row added. Annotations, words
    // and sentences hang on an article id, while attachments are found by the note id.
    t.notes.writeNoteFile(s("loose"), s("# Loose"));
    t.notes.writeAttachmentFile(s("loose"), s("a.txt"), QByteArray("abc"));
    NotesRightPanel* panel = t.openPanel(s("loose"), std::nullopt, Tab::Attachment);
    ASSERT_TRUE(waitUntil([panel] { return panel->attachmentsTab()->listView()->state() == ListState::Items; }));
    EXPECT_EQ(panel->activeTab(), Tab::Attachment);
    EXPECT_EQ(panel->tabButton(Tab::Attachment)->text(), s("附件 1"));
    for (Tab tab : { Tab::Annotation, Tab::Vocabulary, Tab::Sentence }) {
        EXPECT_EQ(panel->listView(tab)->emptyMessage(), s("暂无数据"));
    }
}

TEST(NotesRightPanelTabs, SignedInWithUnresolvedArticleShowsNoDataButCountsAttachments)
{
    RightPanelFixture t(signedInSession());
    t.notes.writeNoteFile(s("loose"), s("# Loose"));
    t.notes.writeAttachmentFile(s("loose"), s("a.txt"), QByteArray("abc"));
    NotesRightPanel* panel = t.openPanel(s("loose"), std::nullopt, Tab::Attachment);
    // The wait is on the label because the list is expected to end up Empty, so its state could
    // not tell that the attachments have been counted. The same files list normally in the
    // signed-out test above.
    ASSERT_TRUE(waitUntil([panel] { return panel->tabButton(Tab::Attachment)->text() == s("附件 1"); }));
    EXPECT_EQ(panel->attachmentsTab()->listView()->state(), ListState::Empty);
    EXPECT_EQ(panel->attachmentsTab()->listView()->emptyMessage(), s("暂无数据"));
}

TEST(NotesRightPanelTabs, KeepTheLastListWhileItIsReadAgain)
{
    RightPanelFixture t;
    const qint64 article = t.notes.addNote(s("n1"), std::nullopt);
    addSentenceRow(t.notes, article, s("One."));
    addSentenceRow(t.notes, article, s("Two."));
    NotesRightPanel* panel = t.openPanel(s("n1"), article, Tab::Sentence);
    ASSERT_TRUE(waitUntil([panel] { return panel->listView(Tab::Sentence)->state() == ListState::Items; }));
    EXPECT_EQ(panel->tabButton(Tab::Sentence)->text(), s("好句 2"));

    addSentenceRow(t.notes, article, s("Three."));
    // The third row went straight into the database, so the list is told to load again by hand.
    t.notes.container->invalidate(articleSentencesProvider({ t.notes.learner(), article }));
    // This guards the checks that follow. If the new read had already finished, an old count of 2
    // would prove nothing about keeping the list during loading. No wait stands between here and
    // those checks.
    ASSERT_TRUE(t.notes.container->read(articleSentencesProvider({ t.notes.learner(), article })).isLoading());
    EXPECT_EQ(panel->tabButton(Tab::Sentence)->text(), s("好句 2"));
    EXPECT_EQ(panel->listView(Tab::Sentence)->state(), ListState::Items);
    EXPECT_EQ(panel->listView(Tab::Sentence)->items().size(), 2u);
    // Once the second read is done, the label and the cards move from 2 to 3.
    ASSERT_TRUE(waitUntil([panel] { return panel->tabButton(Tab::Sentence)->text() == s("好句 3"); }));
    EXPECT_EQ(panel->listView(Tab::Sentence)->items().size(), 3u);
}

TEST(NotesRightPanelTabs, TapsSwitchTabsAndTheChevronAsksToClose)
{
    RightPanelFixture t;
    NotesRightPanel* panel = t.openPanel(std::nullopt, std::nullopt);
    QSignalSpy closing(panel, &NotesRightPanel::closeRequested);
    QTest::mouseClick(panel->tabButton(Tab::Sentence), Qt::LeftButton);
    EXPECT_EQ(panel->activeTab(), Tab::Sentence);
    // The button just emits a request, and closing is left to whoever listens, so the signal is
    // what the test counts.
    panel->closeButton()->click();
    EXPECT_EQ(closing.count(), 1);
}

TEST(NotesRightPanelVocabulary, ATapLocatesTheTrimmedWord)
{
    RightPanelFixture t;
    const qint64 article = t.notes.addNote(s("n1"), std::nullopt);
    // The stored word has blanks on both sides. The signal must carry "serendipity" without them,
    // since that is the text to be found in the note.
    addWord(t.notes, article, s("  serendipity "), "机缘");
    NotesRightPanel* panel = t.openPanel(s("n1"), article, Tab::Vocabulary);
    ASSERT_TRUE(waitUntil([panel] { return panel->listView(Tab::Vocabulary)->state() == ListState::Items; }));
    QSignalSpy located(panel, &NotesRightPanel::locateWordRequested);
    QWidget* card = panel->listView(Tab::Vocabulary)->items().front();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(located.count(), 1);
    // The first front() is the first emission, the second its first argument.
    EXPECT_EQ(located.front().front().toString(), s("serendipity"));
}

// The vocabulary book and the open note's panel share the words: a word deleted in the book leaves
// the panel and its count at once, and a change the panel does not show (a status) reads nothing again.
TEST(NotesRightPanelVocabulary, FollowsTheWordsTheBookDeletes)
{
    RightPanelFixture t;
    const qint64 article = t.notes.addNote(s("n1"), std::nullopt);
    addWord(t.notes, article, s("serendipity"), "机缘");
    addWord(t.notes, article, s("ephemeral"), "短暂的");
    NotesRightPanel* panel = t.openPanel(s("n1"), article, Tab::Vocabulary);
    ASSERT_TRUE(waitUntil([panel] { return panel->tabButton(Tab::Vocabulary)->text() == s("生词 2"); }));
    int builds = 0;
    // Listening starts after the first load has arrived, so that load is not counted. The
    // subscription is kept in a variable to last until the final check.
    const ProviderSubscription counting = t.notes.container->listen(
        articleVocabulariesProvider({ t.notes.learner(), article }), [&builds](const auto&, const auto&) { ++builds; });
    const std::vector<LocalVocabulary> rows
        = await(t.notes.db->select<LocalVocabulariesTable>({ .orderBy = { LocalVocabulariesTable::id.asc() } }));
    ASSERT_EQ(rows.size(), 2u);
    ProviderContainer& container = *t.notes.container;
    // The status change goes to rows[1], the word that stays, and the deletion to rows[0]. One
    // notification is therefore expected in all, from the deletion.
    await(runVocabularyEdit(container,
        updateVocabularyStatusProvider({ learnerKeyOf(container), { rows[1].id, QStringLiteral("mastered") } })));
    await(runVocabularyEdit(container, deleteVocabularyProvider({ learnerKeyOf(container), rows[0].id })));
    ASSERT_TRUE(waitUntil([panel] { return panel->tabButton(Tab::Vocabulary)->text() == s("生词 1"); }));
    // The label and the cards are waited for separately, so the test does not depend on which of
    // them is updated first.
    ASSERT_TRUE(waitUntil([panel] { return panel->listView(Tab::Vocabulary)->items().size() == 1u; }));
    EXPECT_EQ(t.notes.container->read(articleVocabulariesProvider({ t.notes.learner(), article })).value().front().word,
        s("ephemeral"));
    EXPECT_EQ(builds, 1) << "the status change built the list again";
}

TEST(NotesRightPanelSentences, TagsSplitAtAsciiCommasOnly)
{
    // Pieces are trimmed, so the blank after the first comma goes. The full-width comma does not
    // split and gives a single chip, and "a,,b" keeps an empty piece in the middle.
    EXPECT_EQ(notesSentenceTagChips(s("长难句, 写作素材")), QStringList({ s("长难句"), s("写作素材") }));
    EXPECT_EQ(notesSentenceTagChips(s("长难句，写作素材")), QStringList({ s("长难句，写作素材") }));
    EXPECT_EQ(notesSentenceTagChips(s("a,,b")), QStringList({ s("a"), QString(), s("b") }));
}

TEST(NotesRightPanelSentences, LocalAddSavesARowAndBlankOrCancelDoNothing)
{
    RightPanelFixture t;
    const qint64 article = t.notes.addNote(s("n1"), std::nullopt);
    NotesRightPanel* panel = t.openPanel(s("n1"), article, Tab::Sentence);
    ASSERT_TRUE(waitUntil([panel] { return panel->listView(Tab::Sentence)->state() == ListState::Empty; }));

    panel->addSentenceButton()->click();
    // The sentence is blank while remark and tags are filled in. Saving still closes the dialog,
    // and the filled fields must not be enough to make a row.
    fillSentenceDialog(t, s("   "), s("note"), s("tag"));
    ASSERT_TRUE(waitUntil([&t] { return t.host->modalCount() == 0; }));
    panel->addSentenceButton()->click();
    ASSERT_TRUE(waitUntil([&t] { return qobject_cast<NotesAddSentenceDialog*>(t.host->topModalContent()); }));
    qobject_cast<NotesAddSentenceDialog*>(t.host->topModalContent())->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&t] { return t.host->modalCount() == 0; }));
    // Checked once for both attempts, the blank save and the cancel, after each dialog has closed.
    EXPECT_TRUE(sentenceTexts(t.notes).isEmpty());

    panel->addSentenceButton()->click();
    // The sentence is trimmed, the blank remark is stored as not set, and the tags lose their
    // outer blanks but stay one comma-separated text.
    fillSentenceDialog(t, s("  It was a dark night.  "), s("  "), s(" 长难句,写作素材 "));
    ASSERT_TRUE(waitUntil([panel] { return panel->tabButton(Tab::Sentence)->text() == s("好句 1"); }));
    EXPECT_EQ(sentenceTexts(t.notes), QStringList({ s("It was a dark night.|-|长难句,写作素材|-") }));
    // Without a signed-in session the sentence is saved locally and no request goes out at all.
    EXPECT_TRUE(t.notes.stub.requests().empty());
}

TEST(NotesRightPanelSentences, LocalDeleteRemovesTheListedRowNeverTheRowNamedByItsServiceId)
{
    RightPanelFixture t;
    const qint64 article = t.notes.addNote(s("n1"), std::nullopt);
    // Row 1 carries the service id 2, which is also the row id of row 2.
    const qint64 first = addSentenceRow(t.notes, article, s("First."), 2);
    const qint64 second = addSentenceRow(t.notes, article, s("Second."));
    // The clash of ids holds only if the rows are numbered 1 and 2, so the numbers are asserted
    // before anything is deleted.
    ASSERT_EQ(first, 1);
    ASSERT_EQ(second, 2);
    NotesRightPanel* panel = t.openPanel(s("n1"), article, Tab::Sentence);
    ASSERT_TRUE(waitUntil([panel] { return panel->listView(Tab::Sentence)->items().size() == 2; }));

    // This card is used again after the declined dialog. That works because declining changes
    // nothing and gives the list no reason to build new cards.
    QWidget* card = panel->listView(Tab::Sentence)->items().front();
    card->findChild<QToolButton*>(QStringLiteral("sentenceDelete"))->click();
    confirmDelete(t, false);
    ASSERT_TRUE(waitUntil([&t] { return t.host->modalCount() == 0; }));
    EXPECT_EQ(sentenceTexts(t.notes).size(), 2);

    card->findChild<QToolButton*>(QStringLiteral("sentenceDelete"))->click();
    confirmDelete(t, true);
    ASSERT_TRUE(waitUntil([panel] { return panel->tabButton(Tab::Sentence)->text() == s("好句 1"); }));
    // Had the service id 2 been taken for a row id, Second would have been deleted and First would
    // be the row left here.
    EXPECT_EQ(sentenceTexts(t.notes), QStringList({ s("Second.|-|-|-") }));
}

TEST(NotesRightPanelSentences, SignedInDeleteSendsOnlyServiceIds)
{
    RightPanelFixture t(signedInSession());
    const qint64 article = addBoundNote(t.notes);
    // Replies are named without the /api prefix, while the recorded requests below are looked up
    // with it.
    t.notes.reply("GET", "/sentences", Json::array());
    t.notes.reply("GET", "/vocabulary/article/55", Json::array());
    t.notes.reply("DELETE", "/sentences/2", nullptr);
    addSentenceRow(t.notes, article, s("First."), 2);
    // No service id is passed, so this sentence exists as a local row and nowhere else.
    addSentenceRow(t.notes, article, s("Local only."));
    NotesRightPanel* panel = t.openPanel(s("n1"), article, Tab::Sentence);
    ASSERT_TRUE(waitUntil([panel] { return panel->listView(Tab::Sentence)->items().size() == 2; }));

    // The local-only sentence (row 2) never reached the service: only its row goes.
    panel->listView(Tab::Sentence)->items().back()->findChild<QToolButton*>(QStringLiteral("sentenceDelete"))->click();
    confirmDelete(t, true);
    ASSERT_TRUE(waitUntil([&t] { return sentenceTexts(t.notes).size() == 1; }));
    // Its row id 2 equals the service id of First. A request made with the row id would have
    // deleted First on the service.
    EXPECT_TRUE(t.notes.stub.requestsTo("/api/sentences/2").empty());

    // The list has to shrink before front() is taken. Otherwise the click could land on a card
    // from the list that is about to be replaced.
    ASSERT_TRUE(waitUntil([panel] { return panel->listView(Tab::Sentence)->items().size() == 1; }));
    panel->listView(Tab::Sentence)->items().front()->findChild<QToolButton*>(QStringLiteral("sentenceDelete"))->click();
    confirmDelete(t, true);
    ASSERT_TRUE(waitUntil([&t] { return sentenceTexts(t.notes).isEmpty(); }));
    const auto deletes = t.notes.stub.requestsTo("/api/sentences/2");
    // Exactly one request to this path is expected, from the second deletion, with the service id
    // that First carries.
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes.front().method, "DELETE");
    ASSERT_TRUE(waitUntil([panel] { return panel->tabButton(Tab::Sentence)->text() == s("好句"); }));
}

TEST(NotesRightPanelSentences, SignedInDeleteOfAServiceEntryUsesItsId)
{
    RightPanelFixture t(signedInSession());
    const qint64 article = addBoundNote(t.notes);
    // The test adds no row of its own. The sentence comes from the service's list, so the id 5 in
    // this reply is what the deletion has to use.
    t.notes.reply("GET", "/sentences", Json::array({ Json { { "id", 5 }, { "sentenceText", "From the service." } } }));
    t.notes.reply("GET", "/vocabulary/article/55", Json::array());
    t.notes.reply("DELETE", "/sentences/5", nullptr);
    NotesRightPanel* panel = t.openPanel(s("n1"), article, Tab::Sentence);
    ASSERT_TRUE(waitUntil([panel] { return panel->listView(Tab::Sentence)->items().size() == 1; }));
    // From now on the service answers with an empty list, as it would after the deletion. The old
    // reply would bring the sentence back on the next load. It is replaced after the first load,
    // which still needs the entry, and before the click. This form spells out the code and data
    // envelope itself.
    t.notes.stub.on("GET", "/api/sentences", [](const StubRequest&) {
        return StubResponse::json(Json { { "code", 200 }, { "data", Json::array() } });
    });

    panel->listView(Tab::Sentence)->items().front()->findChild<QToolButton*>(QStringLiteral("sentenceDelete"))->click();
    confirmDelete(t, true);
    ASSERT_TRUE(waitUntil([&t] { return !t.notes.stub.requestsTo("/api/sentences/5").empty(); }));
    ASSERT_TRUE(waitUntil([&t] { return sentenceTexts(t.notes).isEmpty(); }));
    ASSERT_TRUE(waitUntil([panel] { return panel->listView(Tab::Sentence)->state() == ListState::Empty; }));
}

TEST(NotesRightPanelSentences, SignedInAddGoesToTheServiceUnderItsArticleId)
{
    RightPanelFixture t(signedInSession());
    const qint64 article = addBoundNote(t.notes);
    t.notes.reply("GET", "/sentences", Json::array());
    t.notes.reply("GET", "/vocabulary/article/55", Json::array());
    // The id 91 in this reply is the one the new local row must keep, so that a later deletion can
    // name the sentence to the service.
    t.notes.reply("POST", "/sentences", Json { { "id", 91 }, { "articleId", 55 }, { "sentenceText", "Hi there." } });
    NotesRightPanel* panel = t.openPanel(s("n1"), article, Tab::Sentence);
    ASSERT_TRUE(waitUntil([panel] { return panel->listView(Tab::Sentence)->state() == ListState::Empty; }));

    panel->addSentenceButton()->click();
    fillSentenceDialog(t, s("Hi there."), s("你好"), QString());
    ASSERT_TRUE(waitUntil([panel] { return panel->tabButton(Tab::Sentence)->text() == s("好句 1"); }));
    // Loading the list and adding a sentence use the same path, so the recorded requests include
    // GETs and the POST has to be picked out by its method.
    const auto posts = t.notes.stub.requestsTo("/api/sentences");
    const auto post = std::find_if(posts.begin(), posts.end(), [](const StubRequest& r) { return r.method == "POST"; });
    ASSERT_NE(post, posts.end());
    // The request carries the service's article id 55, not the local row id held in article.
    EXPECT_EQ(post->json()["articleId"], 55);
    EXPECT_EQ(post->json()["sentenceText"], "Hi there.");
    EXPECT_EQ(post->json()["remark"], "你好");
    // The tags field was left empty. The key is then left out of the request, and the local row
    // shows "-" for tags.
    EXPECT_FALSE(post->json().contains("tags"));
    EXPECT_EQ(sentenceTexts(t.notes), QStringList({ s("Hi there.|你好|-|91") }));
}

TEST(NotesRightPanelSentences, SignedInAddForAnArticleTheServiceLacksSaysSo)
{
    RightPanelFixture t(signedInSession());
    // Added without a service article id, unlike addBoundNote, so there is no id under which the
    // service could file the sentence.
    const qint64 article = t.notes.addNote(s("n1"), std::nullopt);
    NotesRightPanel* panel = t.openPanel(s("n1"), article, Tab::Sentence);
    ASSERT_TRUE(waitUntil([panel] { return panel->listView(Tab::Sentence)->state() == ListState::Empty; }));
    panel->addSentenceButton()->click();
    fillSentenceDialog(t, s("Hi."), QString(), QString());
    // The failure is told to the user in a snack bar. The dialog's input leaves neither a request
    // nor a local row behind.
    EXPECT_EQ(t.waitForSnackBar(), s("添加失败: 笔记尚未同步到服务端，请同步后再添加"));
    // This covers GET as well as POST: even opening the sentence tab asked the service for
    // nothing, as the article has no id there.
    EXPECT_TRUE(t.notes.stub.requestsTo("/api/sentences").empty());
    EXPECT_TRUE(sentenceTexts(t.notes).isEmpty());
}

// Pictures of the four tabs for review, at the desktop column's width and a phone sheet's width,
// written only when KESTRINE_SCREENSHOT_DIR names a folder.
TEST(NotesRightPanelPictures, FourTabsAtDesktopAndPhoneWidths)
{
    RightPanelFixture t;
    const qint64 article = t.notes.addNote(s("n1"), std::nullopt);
    t.notes.writeNoteFile(s("n1"), s("# Reading"));
    // The samples mix full and sparse entries, so the pictures show both layouts: one annotation
    // has a remark and one has none, and one of the three words lacks a phonetic.
    addAnnotation(t.notes, article, s("a1"), s("the quiet harbour"), s("港口的安静反衬人物内心的波澜"));
    addAnnotation(t.notes, article, s("a2"), s("in spite of"), QString());
    addWord(t.notes, article, s("harbour"), "港口；避风港", "/ˈhɑː.bər/");
    addWord(t.notes, article, s("serene"), "宁静的", "/səˈriːn/");
    addWord(t.notes, article, s("linger"), "逗留；徘徊");
    addSentenceRow(
        t.notes, article, s("The sea was calm, but her heart was not."), {}, s("长难句, 写作素材"), s("对比手法"));
    addSentenceRow(t.notes, article, s("Nothing lingers like the first light of morning."));
    // The sizes are 150 × 1024, 2 × 1024 and 512 bytes, so the list has to show files above and
    // below one kilobyte.
    t.notes.writeAttachmentFile(s("n1"), s("chapter-notes.pdf"), QByteArray(153600, 'x'));
    t.notes.writeAttachmentFile(s("n1"), s("harbour.png"), QByteArray(2048, 'x'));
    t.notes.writeAttachmentFile(s("n1"), s("vocabulary-list.docx"), QByteArray(512, 'x'));

    const struct {
        Tab tab;
        const char* name;
    } tabs[] = { { Tab::Annotation, "annotation" }, { Tab::Vocabulary, "vocabulary" }, { Tab::Sentence, "sentence" },
        { Tab::Attachment, "attachment" } };
    // Two sizes times four tabs open eight panels. With the extra picture of the sentence dialog
    // and of the attachment sheet at each size, a full run makes twelve shots.
    for (const QSize size : { QSize(280, 700), QSize(390, 506) }) {
        for (const auto& entry : tabs) {
            NotesRightPanel* panel = t.openPanel(s("n1"), std::nullopt, entry.tab, size);
            // The attachment list must have reached Items, not just have stopped loading, before
            // the labels are compared and the picture is taken.
            ASSERT_TRUE(waitUntil([panel] {
                return allSettled(panel) && panel->attachmentsTab()->listView()->state() == ListState::Items;
            }));
            EXPECT_EQ(tabLabels(panel), QStringList({ s("批注 2"), s("生词 3"), s("好句 2"), s("附件 3") }));
            // The width is part of the file name, so the phone pictures do not overwrite the
            // desktop ones.
            t.saveShot(QStringLiteral("right_panel_%1_%2.png").arg(size.width()).arg(QString::fromLatin1(entry.name)));
            if (entry.tab == Tab::Sentence) {
                panel->addSentenceButton()->click();
                ASSERT_TRUE(waitUntil([&t] { return t.host->modalCount() == 1; }));
                t.saveShot(QStringLiteral("right_panel_%1_add_sentence.png").arg(size.width()));
                // The dialog must be gone before the loop goes on. A modal left open would make a
                // later wait for a count of 1 succeed too early or not at all.
                t.host->closeTop();
                ASSERT_TRUE(waitUntil([&t] { return t.host->modalCount() == 0; }));
            }
            if (entry.tab == Tab::Attachment) {
                // Clicking the first attachment opens a sheet over the panel, which is
                // photographed and closed in the same way as the dialog.
                QWidget* row = panel->attachmentsTab()->listView()->items().front();
                QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
                ASSERT_TRUE(waitUntil([&t] { return t.host->modalCount() == 1; }));
                t.saveShot(QStringLiteral("right_panel_%1_attachment_sheet.png").arg(size.width()));
                t.host->closeTop();
                ASSERT_TRUE(waitUntil([&t] { return t.host->modalCount() == 0; }));
            }
        }
    }
}
