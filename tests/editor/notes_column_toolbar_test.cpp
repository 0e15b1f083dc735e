// The editor column on a temporary library: the toolbar's transforms, the title commit with its
// retries on the fake clock, read aloud and the error strip.
#include "editor/notes_column_fixture.h"

#include "core/persistence/tables/library_tables.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_column_header.h"
#include "features/notes/presentation/column/notes_column_toolbar.h"
#include "features/notes/presentation/column/notes_editor_column.h"
#include "features/notes/presentation/column/notes_read_aloud.h"
#include "features/notes/presentation/column/notes_title_commit.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/widgets/elided_label.h"
#include "support/app_harness.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

// Finds the row by file name, so note "t" is looked up as "t.md". The result is empty when the
// note has no row, and callers that dereference it must know that one exists.
std::optional<Article> columnRow(NotesColumnFixture& fixture, const QString& noteId)
{
    return await(fixture.db->selectFirst<ArticlesTable>({ .where = ArticlesTable::fileName == noteId + ".md" }));
}

TEST(NotesColumnToolbarTest, ItemsInOrderWithTheirTexts)
{
    // The position in this list is the item number that the other tests give to trigger() and
    // button(): 1 is the table, 4 the heading, 13 and 14 the font size. Moving a tool shifts those
    // numbers too.
    const QStringList tooltips { "插入图片（拍照/相册）", "插入表格", "导入", "附件", "标题", "加粗 (Ctrl+B)",
        "斜体 (Ctrl+I)", "删除线", "引用", "无序列表", "有序列表", "分割线", "链接", "减小字体", "增大字体" };
    NotesColumnFixture fixture;
    // Stops the test before the loop if the count has changed, since the loop asks for buttons 0
    // to 14.
    ASSERT_EQ(notesToolbarItems().size(), size_t(15));
    for (int index = 0; index < 15; ++index) {
        EXPECT_EQ(fixture.column->toolbar()->button(index)->toolTip(), tooltips[index]);
    }
}

TEST(NotesColumnToolbarTest, EveryTransformInEditMode)
{
    struct Case {
        int item;
        // The heading level, varied for item 4; the cases of the other items pass 1.
        int heading;
        // Either a range to wrap or a collapsed position. Offsets count from the start of "ab", so
        // 2 is its end.
        NoteCursor cursor;
        QString expected;
    };
    // The blank lines on both sides are part of the insertion. They keep the table apart from the
    // text before and after it.
    const QString table = QStringLiteral("\n\n| 列1 | 列2 | 列3 |\n| --- | --- | --- |\n|  |  |  |\n\n");
    // Inline marks wrap a selection, so bold over 0 to 2 gives "**ab**". With a collapsed cursor
    // they insert a placeholder there, so bold at 2 gives "ab**粗体**". Line marks go to the start
    // of the line wherever the cursor is: a quote at 1 gives "> ab", not "a> b".
    const std::vector<Case> cases {
        { 1, 1, NoteCursor::collapsed(2), QStringLiteral("ab") + table },
        { 4, 1, NoteCursor::collapsed(1), QStringLiteral("# ab") },
        { 4, 2, NoteCursor::collapsed(1), QStringLiteral("## ab") },
        { 4, 4, NoteCursor::collapsed(1), QStringLiteral("#### ab") },
        { 5, 1, NoteCursor { 0, 2 }, QStringLiteral("**ab**") },
        { 5, 1, NoteCursor::collapsed(2), QStringLiteral("ab**粗体**") },
        { 6, 1, NoteCursor { 0, 2 }, QStringLiteral("*ab*") },
        { 6, 1, NoteCursor::collapsed(0), QStringLiteral("*斜体*ab") },
        { 7, 1, NoteCursor { 0, 2 }, QStringLiteral("~~ab~~") },
        { 7, 1, NoteCursor::collapsed(2), QStringLiteral("ab~~删除~~") },
        { 8, 1, NoteCursor::collapsed(1), QStringLiteral("> ab") },
        { 9, 1, NoteCursor::collapsed(1), QStringLiteral("- ab") },
        { 10, 1, NoteCursor::collapsed(1), QStringLiteral("1. ab") },
        { 11, 1, NoteCursor::collapsed(2), QStringLiteral("ab\n\n***\n\n") },
        { 12, 1, NoteCursor { 0, 2 }, QStringLiteral("[ab](url)") },
        { 12, 1, NoteCursor::collapsed(2), QStringLiteral("ab[链接文字](url)") },
    };
    NotesColumnFixture fixture;
    fixture.writeNote(QStringLiteral("t"), QStringLiteral("ab"));
    fixture.open(QStringLiteral("t"), std::nullopt);
    NotesEditorView* editor = fixture.column->editor();
    for (const Case& test : cases) {
        // Each case starts over from "ab" in edit mode. The text is set before the cursor, because
        // the cursor's offsets refer to that text.
        editor->setPreview(false);
        editor->editField()->setNoteText(QStringLiteral("ab"));
        editor->editField()->setNoteCursor(test.cursor);
        fixture.column->toolbar()->trigger(test.item, test.heading);
        EXPECT_EQ(editor->currentContent(), test.expected) << "item " << test.item << " level " << test.heading;
    }
}

TEST(NotesColumnToolbarTest, HeadingTogglesAnExistingMarkAndFontSizeSteps)
{
    NotesColumnFixture fixture;
    fixture.writeNote(QStringLiteral("t"), QStringLiteral("## ab"));
    fixture.open(QStringLiteral("t"), std::nullopt);
    NotesEditorView* editor = fixture.column->editor();
    editor->setPreview(false);
    // Offset 4 lies between "a" and "b", so the heading mark has to be found from the middle of
    // the line.
    editor->editField()->setNoteCursor(NoteCursor::collapsed(4));
    // Level 2 matches the mark already there, so the mark is taken off.
    fixture.column->toolbar()->trigger(4, 2);
    EXPECT_EQ(editor->currentContent(), QStringLiteral("ab"));
    editor->editField()->setNoteText(QStringLiteral("## ab"));
    editor->editField()->setNoteCursor(NoteCursor::collapsed(4));
    // Level 1 does not match "## ", so its own mark is put in front and the old one stays as text.
    fixture.column->toolbar()->trigger(4, 1);
    EXPECT_EQ(editor->currentContent(), QStringLiteral("# ## ab"));
    const double size = editor->fontSize();
    // One step up and two steps down end one below the start: size + 1 - 2 = size - 1.
    QTest::mouseClick(fixture.column->toolbar()->button(14), Qt::LeftButton);
    EXPECT_EQ(editor->fontSize(), size + 1);
    QTest::mouseClick(fixture.column->toolbar()->button(13), Qt::LeftButton);
    QTest::mouseClick(fixture.column->toolbar()->button(13), Qt::LeftButton);
    EXPECT_EQ(editor->fontSize(), size - 1);
}

// At phone width the row cannot hold every tool: those that do not fit wait behind the "更多" button
// at the end of the row, in their order, and act from there as from the row.
TEST(NotesColumnToolbarTest, ToolsThatDoNotFitAreBehindTheOverflowButton)
{
    // A compact column 400 wide, too narrow for the 15 tools.
    NotesColumnFixture fixture(SessionSnapshot::local(), true, QSize(400, 800));
    fixture.writeNote(QStringLiteral("t"), QStringLiteral("ab"));
    fixture.open(QStringLiteral("t"), std::nullopt);
    NotesColumnToolbar* toolbar = fixture.column->toolbar();
    // The overflow depends on the final width, so the checks wait until the toolbar is laid out.
    ASSERT_TRUE(waitUntil([&] { return toolbar->isVisible() && toolbar->width() <= 400; }));
    auto* more = toolbar->findChild<QToolButton*>(QStringLiteral("notesToolbarMore"));
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(waitUntil([&] { return more->isVisible(); }));
    ASSERT_NE(more->menu(), nullptr);
    EXPECT_EQ(more->toolTip(), QStringLiteral("更多"));
    const QRect shown = toolbar->rect();
    QStringList behind;
    // Menu entries are matched to buttons by text, so an entry must carry exactly the tooltip of
    // its tool.
    for (QAction* action : more->menu()->actions()) {
        behind << action->text();
    }
    int visible = 0;
    // Each tool has to be in one place: on the bar, wholly inside its bounds and absent from the
    // menu, or hidden and listed in the menu. A tool cut off at the edge fails the first check,
    // and a tool lost from both places fails the second.
    for (int index = 0; index < int(notesToolbarItems().size()); ++index) {
        QToolButton* button = toolbar->button(index);
        const QString tooltip = notesToolbarItems()[size_t(index)].tooltip;
        if (button->isVisible()) {
            ++visible;
            // The button's corner is mapped to the toolbar's coordinates, since a button may sit
            // inside a nested widget.
            const QRect onBar(button->mapTo(toolbar, QPoint(0, 0)), button->size());
            EXPECT_TRUE(shown.contains(onBar)) << tooltip.toStdString();
            EXPECT_FALSE(behind.contains(tooltip)) << tooltip.toStdString();
        } else {
            EXPECT_TRUE(behind.contains(tooltip)) << tooltip.toStdString();
        }
    }
    // Without this check a bar that hid all its tools behind the button would pass the loop.
    EXPECT_GT(visible, 0);
    const QRect moreOnBar(more->mapTo(toolbar, QPoint(0, 0)), more->size());
    EXPECT_TRUE(shown.contains(moreOnBar));

    // The last tool, "增大字体", runs from the menu.
    NotesEditorView* editor = fixture.column->editor();
    const double size = editor->fontSize();
    // The tool must be off the bar here, so that the next step really tests the route through the
    // menu. As the menu keeps the tools in order, its last action is item 14.
    ASSERT_FALSE(toolbar->button(14)->isVisible());
    more->menu()->actions().last()->trigger();
    EXPECT_EQ(editor->fontSize(), size + 1);
}

TEST(NotesColumnToolbarTest, PreviewTakesOnlyTheTable)
{
    NotesColumnFixture fixture;
    fixture.writeNote(QStringLiteral("t"), QStringLiteral("ab"));
    fixture.open(QStringLiteral("t"), std::nullopt);
    NotesEditorView* editor = fixture.column->editor();
    ASSERT_TRUE(editor->isPreview());
    // The heading, the inline marks, the list and quote marks, the rule and the link all leave the
    // text alone in preview.
    for (int item : { 4, 5, 6, 7, 8, 9, 10, 11, 12 }) {
        fixture.column->toolbar()->trigger(item, 1);
    }
    EXPECT_EQ(editor->currentContent(), QStringLiteral("ab"));
    // The table is accepted in preview and, with no cursor set, goes to the end of the text.
    fixture.column->toolbar()->trigger(1);
    EXPECT_TRUE(editor->currentContent().startsWith(QStringLiteral("ab\n\n| 列1 |")));
}

TEST(NotesColumnTitleTest, CommitRewritesOnlyAHeadingFirstLineAndSurvivesTheNextSave)
{
    NotesColumnFixture fixture;
    fixture.addNote(QStringLiteral("t"), QStringLiteral("Old"));
    // The "\r\n" and the second heading check that the commit replaces the first line and copies
    // the rest unchanged, line endings included.
    fixture.writeNote(QStringLiteral("t"), QStringLiteral("# Old\nline 2\r\n\n# not a title"));
    // Row id 1 has to be the row that addNote has just made.
    fixture.open(QStringLiteral("t"), 1, QStringLiteral("Old"));
    NotesEditorView* editor = fixture.column->editor();
    editor->setPreview(false);
    editor->editField()->setNoteCursor(NoteCursor::collapsed(int(editor->currentContent().size())));
    // This edit is still waiting for its save when the title is committed. The commit must write
    // it too, or the "!" would be lost from the file.
    editor->insertAtCursor(QStringLiteral("!"));
    ASSERT_TRUE(editor->session()->isSavePending());
    // The baseline is taken before the commit. The counter going up by one is the sign that the
    // asynchronous commit has finished.
    const int counter = fixture.container->read(notesRefreshCounter);

    QTest::mouseDClick(fixture.column->header()->titleLabel(), Qt::LeftButton);
    EXPECT_TRUE(fixture.state->_editingTitle);
    QLineEdit* field = fixture.column->header()->titleField();
    // The field opens with the old title, so it is cleared before typing. The spaces around "New"
    // check that the title is trimmed.
    field->setText(QString());
    QTest::keyClicks(field, QStringLiteral("  New  "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(fixture.state->_editingTitle);
    EXPECT_EQ(fixture.state->_selectedDocTitle, QStringLiteral("New"));
    // The title in the state changes at once, but the file and the row follow later, so they are
    // read after this wait.
    ASSERT_TRUE(waitUntil([&] { return fixture.container->read(notesRefreshCounter) == counter + 1; }));
    EXPECT_EQ(fixture.readNote(QStringLiteral("t")), QStringLiteral("# New\nline 2\r\n\n# not a title!"));
    EXPECT_EQ(columnRow(fixture, QStringLiteral("t"))->title, QStringLiteral("New"));
    // The editor takes over the rewritten text in a step of its own, so it gets its own wait.
    ASSERT_TRUE(waitUntil([&] { return editor->currentContent().startsWith(QStringLiteral("# New")); }));
    // The learner stays where they were: in the edit field, the cursor after what they typed, with
    // their history.
    EXPECT_FALSE(editor->isPreview());
    EXPECT_FALSE(editor->editField()->isReadOnly());
    EXPECT_EQ(editor->editField()->noteCursor(), NoteCursor::collapsed(int(editor->currentContent().size())));
    EXPECT_TRUE(editor->editField()->canUndo());

    // If the session still held the text from before the commit, this save would put "# Old" back
    // into the file. Typing once more after the commit shows that it builds on the new heading.
    editor->insertAtCursor(QStringLiteral("?"));
    // An edit is saved after a pause of 800 ms, which passes on the fake clock.
    fixture.clock->advance(800ms);
    EXPECT_TRUE(waitUntil([&] { return fixture.readNote(QStringLiteral("t")).endsWith(QStringLiteral("!?")); }));
    EXPECT_TRUE(fixture.readNote(QStringLiteral("t")).startsWith(QStringLiteral("# New\n")));
}

TEST(NotesColumnTitleTest, EmptyTitlesAndNotesWithoutAHeadingOrARow)
{
    NotesColumnFixture fixture;
    const qint64 folder = await(fixture.db->insert(FoldersCompanion::insert({ .name = QStringLiteral("F") }, {})));
    fixture.writeNote(QStringLiteral("t"), QStringLiteral("plain first line\n# Old"));
    // The folder is selected before the title is committed, since the row made by the commit takes
    // its folder from the state.
    fixture.state->update([&] { fixture.state->_selectedFolderId = folder; });
    fixture.open(QStringLiteral("t"), std::nullopt, QString());
    // The editor gives the opened note a row; without it the title commit must make one itself.
    ASSERT_TRUE(waitUntil([&] { return columnRow(fixture, QStringLiteral("t")).has_value(); }));
    // Deleting waits for the editor's row to appear. Otherwise that row could arrive later and be
    // taken for the one made by the commit.
    await(fixture.db->deleteWhere<ArticlesTable>(ArticlesTable::fileName == QStringLiteral("t.md")));
    // A title of blanks with no earlier title to fall back on is the case that yields "未命名笔记".
    fixture.state->update([&] {
        fixture.state->_selectedDocTitle.reset();
        fixture.state->_titleText = QStringLiteral("   ");
    });
    submitNotesTitleEdit(fixture.state.get());
    EXPECT_EQ(fixture.state->_selectedDocTitle, QStringLiteral("未命名笔记"));
    ASSERT_TRUE(waitUntil([&] { return columnRow(fixture, QStringLiteral("t")).has_value(); }));
    const Article row = *columnRow(fixture, QStringLiteral("t"));
    EXPECT_EQ(row.title, QStringLiteral("未命名笔记"));
    EXPECT_EQ(row.sourceType, QStringLiteral("LIBRARY_NOTE"));
    EXPECT_EQ(row.syncStatus, QStringLiteral("synced"));
    EXPECT_EQ(row.folderId, folder);
    EXPECT_EQ(row.userId, QString::number(userIdOf(*signedInSession().user)));
    // Read again after the first commit, so that a rise beyond it belongs to the second one.
    const int counter = fixture.container->read(notesRefreshCounter);
    fixture.state->_titleText = QString();
    submitNotesTitleEdit(fixture.state.get());
    EXPECT_EQ(fixture.state->_selectedDocTitle, QStringLiteral("未命名笔记")) << "an empty field keeps the title";
    // The second commit changes no title but still refreshes the list. Waiting for that makes the
    // file check below meaningful, because the commit has had its chance to write.
    ASSERT_TRUE(waitUntil([&] { return fixture.container->read(notesRefreshCounter) > counter; }));
    // The first line is plain text, so the file stays as it was, even though a heading stands on
    // the second line.
    EXPECT_EQ(fixture.readNote(QStringLiteral("t")), QStringLiteral("plain first line\n# Old"));
}

TEST(NotesColumnTitleTest, RowWriteRetriesAfter200And300Ms)
{
    // Both runs go through a first attempt, a second after 200 ms and a third 300 ms later. In the
    // first run the third attempt succeeds; in the second it is refused as well.
    for (const bool recovers : { true, false }) {
        NotesColumnFixture fixture;
        fixture.addNote(QStringLiteral("t"), QStringLiteral("Old"));
        fixture.writeNote(QStringLiteral("t"), QStringLiteral("# Old\nbody"));
        fixture.open(QStringLiteral("t"), 1, QStringLiteral("Old"));
        // The trigger makes each update of the table fail while reads go on working. It is created
        // after the note is added and opened, so it meets the title commit.
        await(fixture.db->executeRaw(QStringLiteral("CREATE TRIGGER refuse_title BEFORE UPDATE ON articles "
                                                    "BEGIN SELECT RAISE(ABORT, 'database is locked'); END")));
        fixture.state->_titleText = QStringLiteral("New");
        submitNotesTitleEdit(fixture.state.get());
        // The timer shows that the first attempt has failed and the wait has begun. Moving the
        // clock before the timer exists would not count toward it.
        ASSERT_TRUE(waitUntil([&] { return fixture.clock->hasTimerDueIn(200ms); }));
        // One millisecond short of the delay. A 300 ms timer at this point would mean that the
        // second attempt had run too early.
        fixture.clock->advance(199ms);
        QCoreApplication::processEvents();
        EXPECT_FALSE(fixture.clock->hasTimerDueIn(300ms));
        fixture.clock->advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return fixture.clock->hasTimerDueIn(300ms); }));
        // Dropped between the second and the third attempt, so the last one alone can write the
        // row.
        if (recovers) {
            await(fixture.db->executeRaw(QStringLiteral("DROP TRIGGER refuse_title")));
        }
        fixture.clock->advance(300ms);
        // The file is rewritten whether or not the row could be. The row is read right after this,
        // so its attempts must be over by the time the file changes.
        ASSERT_TRUE(waitUntil([&] { return fixture.readNote(QStringLiteral("t")) == QStringLiteral("# New\nbody"); }));
        // A row that was refused three times keeps "Old", while the file and the title in the
        // state already say "New".
        EXPECT_EQ(
            columnRow(fixture, QStringLiteral("t"))->title, recovers ? QStringLiteral("New") : QStringLiteral("Old"));
        EXPECT_EQ(fixture.state->_selectedDocTitle, QStringLiteral("New"));
    }
}

TEST(NotesColumnReadAloudTest, PlainText)
{
    // Code spans, links and images are dropped with their text, while bold, strike and italic lose
    // their marks alone. Quote marks go but the dash of a list item stays. Six hashes are a
    // heading and seven are plain text. Runs of white space, line breaks and the no-break and
    // full-width spaces among them, become one space, and the ends are trimmed.
    const std::vector<std::pair<QString, QString>> cases {
        { "# Head **bold** `code` [link](http://x) end", "Head bold end" },
        { "![图片](a.png)", "" },
        { "> quote\n>  more\n- item ~x~ _y_", "quote more - item x y" },
        { "###### six\n####### seven", "six ####### seven" },
        { "a\u00a0\u3000b", "a b" },
    };
    for (const auto& [markdown, expected] : cases) {
        EXPECT_EQ(notesPlainText(markdown), expected) << markdown.toStdString();
    }
}

TEST(NotesColumnReadAloudTest, ReadsFromTheSelectionStartAndShowsTheSharedState)
{
    NotesColumnFixture fixture;
    fixture.writeNote(QStringLiteral("t"), QStringLiteral("# One\n\ntwo **three**"));
    fixture.open(QStringLiteral("t"), std::nullopt);
    NotesEditorView* editor = fixture.column->editor();
    editor->setPreview(false);
    // Offsets 7 to 10 cover "two". The selection gives the place to start, not the text to read,
    // so speech runs on to the end of the note as "two three".
    editor->editField()->setNoteCursor(NoteCursor { 7, 10 });
    NotesReadButton* read = fixture.column->header()->readButton();
    EXPECT_EQ(read->button()->toolTip(), QStringLiteral("朗读"));
    // The task is kept and not awaited here: it ends when the utterance does, and the test has to
    // see the button while speech is running.
    auto reading = read->onTapped();
    ASSERT_TRUE(waitUntil([&] { return fixture.speech->speakRequests == 1; }));
    EXPECT_EQ(fixture.speech->utterances.back().text, QStringLiteral("two three"));
    EXPECT_EQ(read->button()->toolTip(), QStringLiteral("停止朗读"));
    fixture.speech->finishUtterance();
    await(std::move(reading));
    EXPECT_EQ(read->button()->toolTip(), QStringLiteral("朗读"));

    // With the selection released and the cursor collapsed, the note is read from its beginning,
    // although the cursor stands at 9.
    editor->editField()->setNoteCursor(NoteCursor::collapsed(9));
    editor->releaseSelection();
    auto whole = read->onTapped();
    ASSERT_TRUE(waitUntil([&] { return fixture.speech->speakRequests == 2; }));
    EXPECT_EQ(fixture.speech->utterances.back().text, QStringLiteral("One two three"));
    // A tap during speech stops it. The first task then ends without finishUtterance being called.
    await(read->onTapped());
    EXPECT_EQ(fixture.speech->stopRequests > 0, true);
    await(std::move(whole));
    EXPECT_EQ(read->button()->toolTip(), QStringLiteral("朗读"));
}

TEST(NotesColumnHeaderTest, ErrorStripChevronAndCompactForm)
{
    NotesColumnFixture fixture;
    fixture.writeNote(QStringLiteral("t"), QStringLiteral("x"));
    fixture.open(QStringLiteral("t"), std::nullopt);
    // isVisibleTo asks whether the strip would show if the column did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(fixture.column->errorStrip()->isVisibleTo(fixture.column));
    // Two independent changes in one update: the error brings up the strip, and the hidden right
    // panel brings up the chevron.
    fixture.state->update([&] {
        fixture.state->_aiError = QStringLiteral("AI翻译失败: boom");
        fixture.state->_showRightPanel = false;
    });
    EXPECT_TRUE(fixture.column->errorStrip()->isVisibleTo(fixture.column));
    EXPECT_EQ(fixture.column->errorText()->text(), QStringLiteral("AI翻译失败: boom"));
    QTest::mouseClick(
        fixture.column->errorStrip()->findChild<QToolButton*>(QStringLiteral("notesErrorClose")), Qt::LeftButton);
    // Closing clears the error in the shared state, not just the strip's visibility, so the next
    // rebuild does not bring it back.
    EXPECT_FALSE(fixture.state->_aiError.has_value());
    QToolButton* chevron = fixture.column->header()->chevron();
    ASSERT_TRUE(chevron->isVisibleTo(fixture.column));
    // The chevron reopens the right panel and goes away with the reason for showing it.
    QTest::mouseClick(chevron, Qt::LeftButton);
    EXPECT_TRUE(fixture.state->_showRightPanel);
    EXPECT_FALSE(chevron->isVisibleTo(fixture.column));

    // The compact header creates neither the title label nor the chevron. Their getters return
    // null, so code that may run at phone width has to check them.
    NotesColumnFixture phone(SessionSnapshot::local(), true, QSize(390, 844));
    EXPECT_EQ(phone.column->header()->titleLabel(), nullptr);
    EXPECT_EQ(phone.column->header()->chevron(), nullptr);
}

} // namespace
