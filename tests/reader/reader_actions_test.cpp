// What the reader does with a selection and its menu: highlights, annotations, cards, speech,
// the dialogs and the ink and source pages.
#include "reader/reader_fixture.h"

#include "app/app_router.h"
#include "app/app_theme.h"
#include "core/navigation/locations.h"
#include "features/reader/presentation/annotation_card.h"
#include "features/reader/presentation/annotation_editor_form.h"
#include "features/reader/presentation/annotation_panel.h"
#include "features/reader/presentation/collect_card_form.h"
#include "features/reader/presentation/reader_annotation_actions.h"
#include "features/reader/presentation/reader_app_bar.h"
#include "features/reader/presentation/reader_page.h"
#include "features/reader/presentation/reader_text_dialog.h"
#include "features/reader/presentation/windowed_reading_pane.h"
#include "features/reader/reader_providers.h"
#include "features/study/presentation/assisted_panel.h"
#include "features/tablet/presentation/ink_editor.h"
#include "features/tablet/presentation/ink_notes_page.h"
#include "features/tablet/presentation/source_page.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/overlay_host.h"
#include "support/utf8.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// The offsets the tests rely on come from this opening: "look up" is at 3, "word" at 15, "Then" at
// 21, "reading" at 35 and "page" at 47. With the two line breaks it is 54 characters long, so
// changing it moves every selection made below.
const QString kText = s("We look up the word. Then we go on reading the page.\n\n");

// Where `needle` starts in the document text.
qint64 at(const QString& needle)
{
    // The search takes the first hit, so "reading" gives 35 here although the filler after kText
    // holds the word many times. A needle that is not in the text gives -1, which is no usable
    // offset for a selection.
    return (kText + readingText(3000)).indexOf(needle);
}

// Each test opens the same document "d" in notebook "nb", acts through the menu, the dialogs or
// the annotation cards, and then checks both the widgets and the stored rows. Saving runs through
// the event loop, so a result is waited for before it is compared.
class ReaderActionsTest : public ReaderTest {
protected:
    ReaderPage* openDocument(QSize size = QSize(1440, 900))
    {
        // The stored content has to be the very string that at() searches, 54 + 3000 = 3054
        // characters. If the two differ, offsets in the tests no longer point at the words they
        // name.
        data.addDocument(s("d"), s("nb"), -1, kText + readingText(3000));
        start(size);
        return open(locations::document(s("d")).read());
    }
    void selectWord(const QString& word) { select(at(word), at(word) + word.size()); }
    AnnotationCard* card(const QString& id) { return page()->annotationPanel()->card(id); }
    void manage(AnnotationCard* target, const char* entry)
    {
        // Entries are found by object name, not by their label. Without a match nothing is
        // triggered, and the test only fails later, when the dialog or row it expects does not
        // come.
        for (QAction* action : target->manageMenu()->actions()) {
            if (action->objectName() == QLatin1String(entry)) {
                action->trigger();
            }
        }
        settle();
    }
};

TEST_F(ReaderActionsTest, AHighlightIsAnImportantAnnotationWithoutNote)
{
    ASSERT_TRUE(openDocument());
    selectWord(s("word"));
    // A second highlight while the first is being saved does nothing. Both are chosen before any
    // event is handled, so the first save is surely still on its way when the second comes.
    QAction* highlight = bar().menuEntry(s("highlight"));
    ASSERT_NE(highlight, nullptr);
    highlight->trigger();
    highlight->trigger();
    settle();
    ASSERT_TRUE(waitUntil([this] { return annotationRows(s("d")).size() == 1; }));
    // The wait above ends with the first row. Handling more events gives a second save the chance
    // to land, so that the count of one below shows that the second trigger was dropped and is not
    // merely late.
    settle();
    const std::vector<Annotation> rows = annotationRows(s("d"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].type, s("important"));
    EXPECT_EQ(rows[0].colorValue, 0xFFF4E2A3);
    EXPECT_EQ(rows[0].note, QString());
    EXPECT_EQ(rows[0].selectedText, s("word"));
    EXPECT_EQ(rows[0].startOffset, at(s("word")));
    ASSERT_TRUE(waitUntil([&] { return card(rows[0].id); }));
    EXPECT_EQ(card(rows[0].id)->subtitle()->text(), s("重点 · 高亮"));
    EXPECT_EQ(card(rows[0].id)->title()->text(), s("word"));
    EXPECT_EQ(page()->annotationPanel()->titleLabel()->text(), s("学习批注 1"));
    EXPECT_FALSE(page()->annotationPanel()->hintLabel()->isVisible());
    // It is drawn in its colour, behind the text.
    QTextCursor probe(page()->pane()->innerPane()->document());
    // A cursor's charFormat() describes the character before its position. At 15 that would be the
    // space in front of "word"; at 16 it is the "w", which carries the highlight.
    probe.setPosition(int(at(s("word")) + 1));
    EXPECT_EQ(probe.charFormat().background().color(), QColor::fromRgba(0xFFF4E2A3));
}

// One annotation goes through its whole life: created from a selection, changed in type and note,
// then deleted. The row id stays the same throughout, while type and colour change together, from
// understanding with 0xFFCFE3D5 to grammar with 0xFFC9DDF0.
TEST_F(ReaderActionsTest, AnnotateEditAndDelete)
{
    ASSERT_TRUE(openDocument());
    EXPECT_TRUE(page()->annotationPanel()->hintLabel()->isVisible());
    EXPECT_EQ(page()->annotationPanel()->hintLabel()->text(), s("选择原文即可高亮或写批注"));
    selectWord(s("look up"));
    choose(s("add-note"));
    QWidget* content = dialog();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->findChild<QLabel*>(s("editDialogTitle"))->text(), s("添加批注"));
    auto* form = content->findChild<AnnotationEditorForm*>();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->chip(AnnotationType::understanding)->isChecked());
    QStringList chips;
    for (AnnotationType type : kAnnotationTypes) {
        chips << form->chip(type)->text();
    }
    EXPECT_EQ(chips, (QStringList { s("理解"), s("疑问"), s("重点"), s("语法"), s("启发") }));
    // A note of blanks only has to be stored as an empty one, and the card then shows "高亮" in the
    // place where a note would stand.
    form->noteField()->setPlainText(s("   "));
    ASSERT_TRUE(pressInDialog(s("保存")));
    ASSERT_TRUE(waitUntil([this] { return overlays().modalCount() == 0; }));
    std::vector<Annotation> rows = annotationRows(s("d"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].note, QString()) << "trimmed";
    EXPECT_EQ(rows[0].type, s("understanding"));
    EXPECT_EQ(rows[0].colorValue, 0xFFCFE3D5);
    // The id is copied because rows is filled again after the edit. The card is likewise looked up
    // anew by id at each use instead of being kept as a pointer across changes.
    const QString id = rows[0].id;
    ASSERT_TRUE(waitUntil([&] { return card(id); }));
    EXPECT_EQ(card(id)->subtitle()->text(), s("理解 · 高亮"));

    // Edit: from "理解" to "语法" with a note.
    manage(card(id), "edit");
    content = dialog();
    EXPECT_EQ(content->findChild<QLabel*>(s("editDialogTitle"))->text(), s("编辑批注"));
    form = content->findChild<AnnotationEditorForm*>();
    form->chip(AnnotationType::grammar)->click();
    form->noteField()->setPlainText(s(" a phrasal verb "));
    ASSERT_TRUE(pressInDialog(s("保存")));
    ASSERT_TRUE(waitUntil([&] { return annotationRows(s("d"))[0].type == s("grammar"); }));
    rows = annotationRows(s("d"));
    EXPECT_EQ(rows[0].colorValue, 0xFFC9DDF0);
    EXPECT_EQ(rows[0].note, s("a phrasal verb"));
    // The card is tested for null inside the wait, as the panel follows the stored row on its own
    // time and the new text may show up some rounds after the save.
    ASSERT_TRUE(waitUntil([&] { return card(id) && card(id)->subtitle()->text() == s("语法 · a phrasal verb"); }));

    // Delete: cancelled, then confirmed.
    manage(card(id), "delete");
    content = dialog();
    EXPECT_EQ(content->findChild<QLabel*>(s("alertMessage"))->text(), s("删除这条批注及其高亮？"));
    ASSERT_TRUE(pressInDialog(s("取消")));
    settle();
    EXPECT_FALSE(annotationRows(s("d"))[0].deletedAt);
    manage(card(id), "delete");
    ASSERT_TRUE(pressInDialog(s("删除")));
    // Deleting marks the row and does not remove it: annotationRows() has no filter on deletedAt,
    // so the row is still at index 0 with the time set. Only the card leaves the panel.
    ASSERT_TRUE(waitUntil([&] { return annotationRows(s("d"))[0].deletedAt.has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return !card(id); }));
}

// The check against the stored text is made on saving, not just when the editor opens. A refusal
// has to keep the dialog and the typed note, and must leave no row behind.
TEST_F(ReaderActionsTest, ASelectionWhoseTextChangedIsRefusedInsideTheEditor)
{
    ASSERT_TRUE(openDocument());
    selectWord(s("reading"));
    choose(s("add-note"));
    ASSERT_TRUE(dialog());
    // The stored text changes under the open editor.
    DocumentsCompanion changes;
    changes.content = s("Another text entirely.");
    // This writes straight to the database, past the open page and editor. The new text has 22
    // characters while the selection covers 35 to 42, so the selected word is gone and its range
    // lies beyond the end.
    await(data.db->update(std::move(changes), DocumentsTable::id == s("d")));
    dialog()->findChild<AnnotationEditorForm*>()->noteField()->setPlainText(s("kept"));
    ASSERT_TRUE(pressInDialog(s("保存")));
    QLabel* error = dialog()->findChild<QLabel*>(s("editDialogError"));
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), s("原文选区已失效，请重新选择"));
    EXPECT_EQ(dialog()->findChild<AnnotationEditorForm*>()->note(), s("kept"));
    EXPECT_EQ(overlays().modalCount(), 1);
    EXPECT_TRUE(annotationRows(s("d")).empty());
}

TEST_F(ReaderActionsTest, CollectingProposesAKindAndAddsACard)
{
    ASSERT_TRUE(openDocument());
    const struct {
        qint64 start;
        qint64 end;
        const char* kind;
    } cases[] { { at(s("look up")), at(s("look up")) + 7, "sentence" }, { at(s("up")) - 1, at(s("up")) + 3, "word" } };
    for (const auto& c : cases) {
        select(c.start, c.end);
        choose(s("collect"));
        QWidget* content = dialog();
        ASSERT_TRUE(content);
        EXPECT_EQ(content->findChild<QLabel*>(s("editDialogTitle"))->text(), s("收藏词句"));
        auto* form = content->findChild<CollectCardForm*>();
        EXPECT_EQ(form->kind(), s(c.kind));
        EXPECT_EQ(form->kindBox()->currentText(), s(c.kind) == s("word") ? s("生词") : s("难句"));
        // Cancelling closes the form without a card. The count of exactly one card further down
        // would fail if either of these two rounds had stored something.
        ASSERT_TRUE(pressInDialog(s("取消")));
        ASSERT_TRUE(waitUntil([this] { return overlays().modalCount() == 0; }));
    }
    selectWord(s("look up"));
    choose(s("collect"));
    auto* form = dialog()->findChild<CollectCardForm*>();
    form->answerField()->setPlainText(s("查找"));
    ASSERT_TRUE(pressInDialog(s("保存")));
    const auto cards = [this] {
        return await(data.db->select<StudyCardsTable>({ .where = StudyCardsTable::documentId == s("d") }));
    };
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 1; }));
    EXPECT_EQ(cards()[0].quote, s("look up"));
    EXPECT_EQ(cards()[0].kind, s("sentence"));
    EXPECT_EQ(cards()[0].answer, s("查找"));
    EXPECT_EQ(cards()[0].startOffset, at(s("look up")));
}

// The actions are called directly with ranges that the selecting helper would not produce. The
// first is empty, 10 to 10; the second runs from 3052 to 3059 in a text of 3054 characters.
// Neither may open a dialog, store a row or lead to the ink editor.
TEST_F(ReaderActionsTest, SelectionsPastTheEndOrCollapsedCutNothing)
{
    ASSERT_TRUE(openDocument());
    const qint64 length = kText.size() + 3000;
    for (const ReaderSelection& selection :
        { ReaderSelection::of(10, 10), ReaderSelection::of(length - 2, length + 5) }) {
        page()->actions()->add(kText + readingText(3000), selection, true);
        page()->actions()->collect(kText + readingText(3000), selection);
        page()->actions()->ink(kText + readingText(3000), selection);
        settle();
        EXPECT_EQ(overlays().modalCount(), 0);
        EXPECT_TRUE(annotationRows(s("d")).empty());
        EXPECT_FALSE(window().findChild<InkEditor*>());
    }
}

TEST_F(ReaderActionsTest, TheStudyToolsMenu)
{
    ASSERT_TRUE(openDocument());
    QStringList labels;
    QStringList enabled;
    for (QAction* action : bar().menu()->actions()) {
        labels << action->text();
        if (action->isEnabled()) {
            enabled << action->objectName();
        }
    }
    EXPECT_EQ(labels,
        (QStringList { s("分级标注"), s("朗读语速 1.00×"), s("高亮选中词句"), s("添加批注"), s("章节与分析"),
            s("学习卡片"), s("手写批注"), s("手写批注列表"), s("原稿对照与定位"), s("收藏选中词句"), s("查看导入原文"),
            s("双语对照") }));
    // Eight of the twelve entries work without a selection. The other four, highlight, add-note,
    // ink and collect, need selected text and are checked again once a word is selected.
    EXPECT_EQ(enabled,
        (QStringList { s("graded"), s("rate"), s("study"), s("cards"), s("ink-list"), s("source"), s("original"),
            s("bilingual") }));
    EXPECT_EQ(bar().readAloudButton()->toolTip(), s("朗读全文"));
    selectWord(s("word"));
    for (const char* value : { "highlight", "add-note", "ink", "collect" }) {
        EXPECT_TRUE(bar().menuEntry(s(value))->isEnabled()) << value;
    }
    EXPECT_EQ(bar().readAloudButton()->toolTip(), s("从选中处开始朗读"));
    choose(s("graded"));
    EXPECT_EQ(bar().menuEntry(s("graded"))->text(), s("取消分级标注"));

    choose(s("study"));
    EXPECT_TRUE(waitUntil([this] { return harness->router().location() == s("/documents/d/study"); }));
    // The study page was put on top of the reader, so popping it brings the reader back. That has
    // to happen before the next choose(), because bar() needs a visible reader page.
    harness->router().pop();
    settle();
    choose(s("cards"));
    EXPECT_TRUE(waitUntil([this] { return harness->router().location() == s("/documents/d/cards"); }));
}

TEST_F(ReaderActionsTest, TheRateCyclesAndRestartsRunningSpeech)
{
    ASSERT_TRUE(openDocument());
    const auto rate = [this] { return harness->container().read(readerTtsProvider).rate; };
    // Starting at 1.0, four choices pass through 1.25, 1.5 and 0.75 and end at 1.0 again. The
    // later part depends on this full round, since its single choice has to give 1.25.
    for (double expected : { 1.25, 1.5, 0.75, 1.0 }) {
        choose(s("rate"));
        ASSERT_TRUE(waitUntil([&] { return rate() == expected; }));
    }
    settle();
    EXPECT_EQ(bar().menuEntry(s("rate"))->text(), s("朗读语速 1.00×"));

    // Reading from the selection, then a new rate: the same text again, at 1.25.
    selectWord(s("Then"));
    bar().readAloudButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !engine->utterances.empty(); }));
    // A copy of the text is kept, as the list of utterances grows when the rate changes. The
    // restart must speak this same text from "Then" on, not from the point the speech had reached.
    const QString spoken = engine->utterances.back().text;
    EXPECT_TRUE(spoken.startsWith(s("Then we go on reading the page.")));
    ASSERT_TRUE(waitUntil([this] { return bar().readAloudButton()->toolTip() == s("停止朗读"); }));
    EXPECT_TRUE(bar().readAloudButton()->isChecked());
    choose(s("rate"));
    // The engine takes its own scale of rates: faster is more.
    ASSERT_TRUE(waitUntil([&] {
        return engine->utterances.size() >= 2 && engine->utterances.back().rate > engine->utterances.front().rate;
    }));
    EXPECT_EQ(rate(), 1.25);
    EXPECT_EQ(engine->utterances.back().text, spoken);
    // Pressed while speaking: stop.
    bar().readAloudButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !harness->container().read(readerTtsProvider).speaking; }));
    // Only a lower bound is checked, because changing the rate during speech may have asked the
    // engine to stop as well.
    EXPECT_GE(engine->stopRequests, 1);
}

TEST_F(ReaderActionsTest, TheBilingualAndOriginalDialogs)
{
    ASSERT_TRUE(openDocument());
    choose(s("bilingual"));
    QWidget* content = dialog();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->findChild<QLabel*>(s("readerDialogTitle"))->text(), s("双语对照"));
    EXPECT_EQ(content->findChild<QLabel*>(s("noTranslation"))->text(), s("本章节尚未生成译文，请先完成 AI 分析。"));
    ASSERT_TRUE(pressInDialog(s("关闭")));
    ASSERT_TRUE(waitUntil([this] { return overlays().modalCount() == 0; }));

    completeChapters(s("d"), s(R"({"sentences": [{"text": "We look up the word.", "translation": "我们查这个词。"},
                            {"text": "Then we go on reading the page.", "translation": "然后我们接着读这一页。"},
                            {"text": "Untranslated."}]})"));
    // Each try opens the dialog afresh and, if the pairs are not there yet, closes it again, so
    // that dialogs do not pile up while waiting. Two pairs are expected from three sentences,
    // because the one without a translation is left out.
    ASSERT_TRUE(waitUntil([this] {
        choose(s("bilingual"));
        QWidget* shown = dialog();
        const bool paired = shown && shown->findChildren<QLabel*>(s("sentenceText")).size() == 2;
        if (!paired) {
            overlays().closeTop();
            settle();
        }
        return paired;
    }));
    content = dialog();
    QStringList lines;
    // All labels are walked, not those of one name, so that the list keeps the order of the
    // widgets. This shows that each sentence is followed by its own translation, which two
    // separate searches could not show.
    for (QLabel* label : content->findChildren<QLabel*>()) {
        if (label->objectName() == s("sentenceText") || label->objectName() == s("sentenceTranslation")) {
            lines << label->text();
        }
    }
    EXPECT_EQ(lines,
        (QStringList { s("We look up the word."), s("我们查这个词。"), s("Then we go on reading the page."),
            s("然后我们接着读这一页。") }));
    EXPECT_GE(content->findChild<QLabel*>(s("sentenceText"))->font().weight(), QFont::DemiBold);
    // Screenshots are taken only if the variable names a folder. The checks of the test do not
    // depend on them.
    if (const QString shots = qEnvironmentVariable("KESTRINE_READER_SHOTS"); !shots.isEmpty()) {
        AppTheme::light().apply(*static_cast<QApplication*>(QCoreApplication::instance()));
        settle();
        window().grab().save(shots + s("/reader-bilingual.png"));
    }
    ASSERT_TRUE(pressInDialog(s("关闭")));
    ASSERT_TRUE(waitUntil([this] { return overlays().modalCount() == 0; }));

    choose(s("original"));
    content = dialog();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->findChild<QLabel*>(s("readerDialogTitle"))->text(), s("导入原文（只读）"));
    EXPECT_EQ(content->findChild<QLabel*>(s("originalText"))->text(), kText + readingText(3000));
}

// The ink and source pages both receive the selected word and its offset, 15. Leaving the ink page
// without a result keeps the selection, which is why the source page still gets "word". A page
// that is popped with an offset makes the reader go to it.
TEST_F(ReaderActionsTest, InkAndSourcePagesAndTheOffsetTheyAnswerWith)
{
    ASSERT_TRUE(openDocument());
    selectWord(s("word"));
    choose(s("ink"));
    ASSERT_TRUE(waitUntil([this] { return window().findChild<InkEditor*>(); }));
    auto* ink = window().findChild<InkEditor*>();
    EXPECT_EQ(ink->documentId(), s("d"));
    EXPECT_EQ(ink->quote(), s("word"));
    EXPECT_EQ(ink->startOffset(), at(s("word")));
    harness->router().pop();
    ASSERT_TRUE(waitUntil([this] { return page(); }));

    choose(s("source"));
    ASSERT_TRUE(waitUntil([this] { return window().findChild<SourceViewPage*>(); }));
    auto* source = window().findChild<SourceViewPage*>();
    EXPECT_EQ(source->quote(), s("word"));
    EXPECT_EQ(source->offset(), at(s("word")));
    // The result is passed as qint64, the type of the reader's offsets. 2000 lies well inside the
    // text of 3054 characters, and the later 40 lies back in its opening, so each answer has to
    // move the page again.
    harness->router().pop(qint64(2000));
    ASSERT_TRUE(waitUntil([this] { return page() && page()->pane()->currentOffset() == 2000; }));

    choose(s("ink-list"));
    ASSERT_TRUE(waitUntil([this] { return window().findChild<InkNotesPage*>(); }));
    harness->router().pop(qint64(40));
    ASSERT_TRUE(waitUntil([this] { return page() && page()->pane()->currentOffset() == 40; }));
}

// The pane and its document are compared by pointer: building either anew would lose the learner's
// place and selection. Selecting must not restyle the text at all, and a new annotation may do so
// just once, with "reading" still selected afterwards.
TEST_F(ReaderActionsTest, ASelectionOrANewAnnotationLeavesTheShownTextInPlace)
{
    ASSERT_TRUE(openDocument());
    ReadingPane* inner = page()->pane()->innerPane();
    QTextDocument* document = inner->document();
    const int styled = inner->styleCount();
    selectWord(s("reading"));
    settle();
    EXPECT_EQ(page()->selection(), ReaderSelection::of(at(s("reading")), at(s("reading")) + 7));
    EXPECT_EQ(page()->pane()->innerPane(), inner);
    EXPECT_EQ(inner->document(), document);
    EXPECT_EQ(inner->styleCount(), styled);
    data.addAnnotation(s("a1"), s("d"), -1, 0, 2, s("We"));
    ASSERT_TRUE(waitUntil([&] { return inner->styleCount() == styled + 1; }));
    EXPECT_EQ(inner->textCursor().selectedText(), s("reading"));
    EXPECT_EQ(inner->document(), document);
}

TEST_F(ReaderActionsTest, AssistedModeDrawsTheAnalysisBeforeTheLearnersOwnAnnotations)
{
    ASSERT_TRUE(openDocument());
    data.addAnnotation(s("mine"), s("d"), -1, at(s("word")), at(s("word")) + 4, s("word"), false, s("grammar"));
    completeChapters(s("d"), s(R"({"words": [{"text": "word", "level": 5}, {"text": "page", "level": 2}],
        "sentences": [{"text": "Then we go on reading the page.", "isComplex": true, "translation": "然后"}]})"));
    // The learner's own annotation must have reached the panel before the mode is switched, so
    // that the panel hidden below already had something to show.
    ASSERT_TRUE(waitUntil([this] { return page()->annotationPanel()->annotations().size() == 1; }));
    bar().assistedButton()->click();
    settle();
    EXPECT_TRUE(page()->isAssisted());
    EXPECT_TRUE(bar().assistedButton()->isChecked());
    auto* panel = qobject_cast<AssistedPanel*>(page()->assistedPanel());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(page()->annotationPanel()->isVisible());
    ASSERT_TRUE(waitUntil([&] {
        const auto& drawn = page()->pane()->innerPane()->decorations().annotations;
        // The four are the two words, the one complex sentence and the learner's own annotation.
        return drawn.size() == 4;
    }));
    const auto& drawn = page()->pane()->innerPane()->decorations().annotations;
    QStringList ids;
    for (const LearningAnnotation& annotation : drawn) {
        // The middle part of an analysis id is dropped, so "ai:x:0" becomes "ai:0" for whatever x
        // is. The id "mine" has no colons, so its third part is empty and it becomes "mine:".
        ids << annotation.id.section(QLatin1Char(':'), 0, 0) + QLatin1Char(':')
                + annotation.id.section(QLatin1Char(':'), 2);
    }
    EXPECT_EQ(ids, (QStringList { s("ai:0"), s("ai:1"), s("ai:2"), s("mine:") }));
    EXPECT_EQ(drawn[0].colorValue, 0xFFDDD9F1);
    // The learner's note wins where both cover the word.
    QTextCursor probe(page()->pane()->innerPane()->document());
    probe.setPosition(int(at(s("word")) + 1));
    // The analysis marks come first in the list and the learner's last, so the later one covers
    // the earlier. The "w" therefore shows 0xFFFFC107 and not the analysis colour 0xFFDDD9F1.
    EXPECT_EQ(probe.charFormat().background().color(), QColor::fromRgba(0xFFFFC107));
    QLabel* count = panel->findChild<QLabel*>(s("assistedCount"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), s("1 个章节已分析。紫色标记为 AI 建议，用户批注优先显示。"));
    if (const QString shots = qEnvironmentVariable("KESTRINE_READER_SHOTS"); !shots.isEmpty()) {
        AppTheme::light().apply(*static_cast<QApplication*>(QCoreApplication::instance()));
        choose(s("graded"));
        settle();
        window().grab().save(shots + s("/reader-assisted-graded.png"));
        // Graded mode is a toggle. Choosing it a second time restores the state, so the steps
        // below run the same with or without screenshots.
        choose(s("graded"));
    }

    // Graded mode draws the tokens above the learner's level.
    bar().assistedButton()->click();
    choose(s("graded"));
    ASSERT_TRUE(waitUntil([&] { return page()->pane()->innerPane()->decorations().tokens.size() == 2; }));
    // With assisted mode off again the three analysis marks are gone and only the learner's
    // annotation is left. Both words stay among the tokens, but "page" at level 2 gets no
    // underline.
    EXPECT_EQ(page()->pane()->innerPane()->decorations().annotations.size(), 1u);
    QTextCursor graded(page()->pane()->innerPane()->document());
    graded.setPosition(int(at(s("page")) + 1));
    EXPECT_FALSE(graded.charFormat().fontUnderline()) << "level 2 is below the learner's 3";
}

} // namespace
} // namespace kestrine::test
