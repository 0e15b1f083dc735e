// The editor view on a temporary library: modes, the operations of the editing column and the
// cards, the kept selection and its occurrence rules, and refused writes while locked.
#include "notes/notes_fixture.h"

#include "core/design_system/tokens/app_colors.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/editor/note_locked_overlay.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "features/notes/presentation/widgets/note_preview_view.h"
#include "support/app_harness.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

// Gives each test a temporary library and one view on note "v". Edits go through the view, the
// fake clock drives the saves, and the results are read both from the view and from the file.
class NotesEditorViewTest : public ::testing::Test {
protected:
    // The file is written before the view loads it. The fixed size keeps the layout steady for the
    // tests that look up a paragraph by its position. A failed assertion here ends this function,
    // not the test that called it.
    void open(const QString& text)
    {
        fixture.writeNoteFile(QStringLiteral("v"), text);
        view = std::make_unique<NotesEditorView>(fixture.container.get(), nullptr);
        view->resize(700, 500);
        view->show();
        view->setNote(QStringLiteral("v"), std::nullopt);
        ASSERT_TRUE(waitUntil([this] { return !view->session()->isLoading(); }, 20000));
    }
    // Reads the note as it was last saved. A file that cannot be opened gives an empty string, the
    // same as an empty note, so the tests wait for a text that is not empty.
    QString onDisk() const
    {
        QFile file(fixture.notesFolder() + QStringLiteral("/v.md"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The view on its own: the local learner's, which asks nothing of the service.
    NotesFixture fixture { SessionSnapshot::local() };
    // Declared after the fixture and so destroyed before it, because the view holds a plain
    // pointer to the fixture's container.
    std::unique_ptr<NotesEditorView> view;
};

TEST_F(NotesEditorViewTest, OpensInPreviewAndAnEmptyNoteInEditMode)
{
    open(QStringLiteral("# T\nbody"));
    EXPECT_TRUE(view->isPreview());
    // No file was written for this id. The note counts as empty, opens for editing and takes its
    // title from the id.
    view->setNote(QStringLiteral("empty"), std::nullopt);
    ASSERT_TRUE(waitUntil([this] { return !view->session()->isLoading(); }));
    EXPECT_FALSE(view->isPreview());
    EXPECT_EQ(view->currentTitle(), QStringLiteral("empty"));
}

// Each build of the preview is the whole note laid out again: an open builds it once, with the
// word to locate, and so does a switch from editing back to the preview.
TEST_F(NotesEditorViewTest, AnOpenWithAWordToLocateAndASwitchToThePreviewEachBuildOnce)
{
    // The setup is spelled out instead of calling open(), because the spy must be attached before
    // setNote to count the build made while loading.
    fixture.writeNoteFile(QStringLiteral("v"), QStringLiteral("# T\n\nthe apple tree\n"));
    view = std::make_unique<NotesEditorView>(fixture.container.get(), nullptr);
    view->resize(700, 500);
    view->show();
    QSignalSpy builds(view->preview(), &NotePreviewView::rebuilt);
    view->setNote(QStringLiteral("v"), std::nullopt, QStringLiteral("apple"));
    ASSERT_TRUE(waitUntil([this] { return !view->session()->isLoading(); }));
    // Laying the note out first and adding the word in a second pass would count 2 here.
    EXPECT_EQ(builds.size(), 1);
    EXPECT_EQ(view->preview()->target(), QStringLiteral("apple"));
    // A placement of zero or more means that the word was found in the laid-out note.
    EXPECT_GE(view->preview()->build().targetPlacement, 0);

    view->setPreview(false);
    view->editField()->setNoteCursor(NoteCursor::collapsed(3));
    view->insertAtCursor(QStringLiteral("Apples. "));
    // Cleared after the edits, so that the count covers the switch alone.
    builds.clear();
    view->setPreview(true);
    EXPECT_EQ(builds.size(), 1);
    EXPECT_TRUE(view->preview()->noteText().contains(QStringLiteral("Apples. ")));
}

TEST_F(NotesEditorViewTest, FormattingAndLinePrefixActOnlyInEditMode)
{
    open(QStringLiteral("ab"));
    view->applyFormat(QStringLiteral("**"), QStringLiteral("**"), QStringLiteral("粗体"));
    EXPECT_EQ(view->currentContent(), QStringLiteral("ab")) << "preview mode does nothing";
    view->setPreview(false);
    // No cursor was set, so the placeholder goes to the end of the text.
    view->applyFormat(QStringLiteral("**"), QStringLiteral("**"), QStringLiteral("粗体"));
    EXPECT_EQ(view->currentContent(), QStringLiteral("ab**粗体**"));
    // The prefix goes to the start of the line, ahead of text that was inserted after it.
    view->insertLinePrefix(QStringLiteral("- "));
    EXPECT_EQ(view->currentContent(), QStringLiteral("- ab**粗体**"));
    EXPECT_TRUE(view->session()->isSavePending());
    fixture.clock->advance(800ms);
    EXPECT_TRUE(waitUntil([this] { return onDisk() == QStringLiteral("- ab**粗体**"); }));
}

TEST_F(NotesEditorViewTest, InsertAfterSelectedTextFollowsTheFirstOccurrenceAndSavesAtOnce)
{
    open(QStringLiteral("one two one two"));
    // An anchor that does not occur in the note leaves the text as it is, instead of falling back
    // to the end.
    view->insertAtCursor(QStringLiteral("[!]"), QStringLiteral("missing"));
    EXPECT_EQ(view->currentContent(), QStringLiteral("one two one two"));
    // The anchor is trimmed before the search. Matched with its spaces, " two " would put the mark
    // after the following space and give "one two [!]one two".
    view->insertAtCursor(QStringLiteral("[!]"), QStringLiteral(" two "));
    EXPECT_EQ(view->currentContent(), QStringLiteral("one two[!] one two"));
    // Inserting in preview does not give the edit field a cursor.
    EXPECT_FALSE(view->editField()->noteCursor().isValid());
    // The clock is not moved, so a save that waited for the 800 ms pause would not happen and this
    // wait would fail.
    EXPECT_TRUE(waitUntil([this] { return onDisk() == QStringLiteral("one two[!] one two"); }))
        << "saved without waiting for the pause";
    view->setPreview(false);
    // With the anchor ignored and no valid cursor, the text goes to the end. Had the anchor been
    // used, "Z" would follow the first "one".
    view->insertAtCursor(QStringLiteral("Z"), QStringLiteral("one"));
    EXPECT_EQ(view->currentContent(), QStringLiteral("one two[!] one twoZ")) << "edit mode ignores the anchor";
}

TEST_F(NotesEditorViewTest, ImageLinesCardsAndMarkers)
{
    open(QStringLiteral("ab\n:::card translation\n\nhi\n:::\n"));
    view->setPreview(false);
    // The cursor splits "ab", and the image gets a line of its own between the two halves.
    view->editField()->setNoteCursor(NoteCursor::collapsed(1));
    view->insertImageBlock(QStringLiteral("p.png"));
    EXPECT_EQ(view->currentContent(), QStringLiteral("a\n![图片](p.png)\nb\n:::card translation\n\nhi\n:::\n"));
    view->setPreview(true);
    // The number is the card's index in the note. The whole block goes, from its opening line to
    // the closing colons and their line break.
    emit view->preview()->cardCloseRequested(0);
    EXPECT_EQ(view->currentContent(), QStringLiteral("a\n![图片](p.png)\nb\n"));
    // The range is half-open and takes in the line break. "a" and its break fill 0 and 1, the
    // image runs from 2 to 13, its break is 14, so the end is 15. Leaving the break out would keep
    // an empty line between "a" and "b".
    const NoteImageBlock image { .alt = QStringLiteral("图片"), .src = QStringLiteral("p.png"), .start = 2, .end = 15 };
    emit view->preview()->imageDeleteRequested(image);
    EXPECT_EQ(view->currentContent(), QStringLiteral("a\nb\n"));
}

TEST_F(NotesEditorViewTest, MarkerCardCloseRemovesItsParagraph)
{
    open(QStringLiteral("keep\n\n[M](#vx-learning-marker-2) body\n\nafter"));
    view->setPreview(false);
    // Drawing the view forces the layout, without which the card would have no rectangle to click.
    view->grab();
    NoteEditField* field = view->editField();
    // The field shows a card as one special character. Its index is counted in the displayed text,
    // which differs from the offset in the note's markdown.
    const int card = int(field->displayMap().displayText().indexOf(QChar(NoteDisplayMap::kCardCharacter)));
    const QRectF close = field->cardCloseRect(card);
    ASSERT_FALSE(close.isEmpty());
    // The click goes to the viewport, the widget that receives the mouse events of a scroll area.
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, close.center().toPoint());
    // The marker and the text beside it are removed, but the blank lines before and after stay,
    // which leaves four line breaks.
    EXPECT_EQ(view->currentContent(), QStringLiteral("keep\n\n\n\nafter"));
}

TEST_F(NotesEditorViewTest, FreezeInEditModeAndReleaseWhenTheCursorMoves)
{
    open(QStringLiteral("alpha beta gamma"));
    view->setPreview(false);
    // Half-open offsets: "alpha " takes 0 to 5, so "beta" is 6 to 10.
    view->editField()->setNoteCursor(NoteCursor { 6, 10 });
    EXPECT_TRUE(view->hasSelection());
    await(view->freezeSelection());
    EXPECT_TRUE(view->isFrozen());
    EXPECT_EQ(view->frozenSelection(), std::make_optional(std::pair(6, 10)));
    EXPECT_EQ(await(view->getSelectedText()), QStringLiteral("beta"));
    view->editField()->setNoteCursor(NoteCursor::collapsed(0));
    // The release follows the cursor's move through the event loop, so pending events are handled
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isFrozen());
    EXPECT_EQ(view->contentSelection(), std::nullopt);
}

TEST_F(NotesEditorViewTest, FreezeInPreviewKeepsTheLastOccurrenceOfTheHighlightedParagraph)
{
    open(QStringLiteral("same words\n\nsame words"));
    view->grab();
    NotePreviewView* preview = view->preview();
    // The point lies near the top of the preview, so it picks the first of the two equal
    // paragraphs.
    const std::optional<NotePreviewView::Paragraph> paragraph = preview->paragraphAt(QPoint(40, 30));
    ASSERT_TRUE(paragraph.has_value());
    emit preview->paragraphPressed(paragraph->rect, paragraph->text);
    EXPECT_TRUE(view->hasSelection());
    await(view->freezeSelection());
    EXPECT_EQ(view->frozenText(), QStringLiteral("same words"));
    // The preview knows the text but not its place in the markdown, and the last match is taken.
    // Ten characters and two line breaks put the second paragraph at 12 to 22, although the first
    // was pressed.
    EXPECT_EQ(view->frozenSelection(), std::make_optional(std::pair(12, 22)));
    EXPECT_EQ(view->contentSelection(), std::make_optional(NoteCursor { 12, 22 }));
    // A tap ends the freeze but leaves the highlight, which can still serve as the selection.
    emit preview->tapped();
    EXPECT_FALSE(view->isFrozen());
    EXPECT_EQ(view->highlightedText(), QStringLiteral("same words")) << "the highlight stays";
}

TEST_F(NotesEditorViewTest, FreezeInPreviewKeepsADraggedSelectionAndAsksTheClipboardLast)
{
    open(QStringLiteral("one two\n\nthree two"));
    NotePreviewView* preview = view->preview();
    QTextCursor cursor(preview->document());
    // The first "two" of the preview's own text is selected. The offsets checked further down
    // refer to the markdown instead.
    const int at = int(preview->document()->toPlainText().indexOf(QStringLiteral("two")));
    cursor.setPosition(at);
    cursor.setPosition(at + 3, QTextCursor::KeepAnchor);
    preview->setTextCursor(cursor);
    EXPECT_TRUE(view->hasSelection());
    await(view->freezeSelection());
    EXPECT_EQ(view->frozenText(), QStringLiteral("two"));
    // "one two" and two line breaks take 9 characters and "three " takes 6, so the last "two" runs
    // from 15 to 18.
    EXPECT_EQ(view->frozenSelection(), std::make_optional(std::pair(15, 18))) << "the last occurrence";
    view->releaseSelection();
    EXPECT_FALSE(view->isFrozen());

    // Nothing reported: the preview's copy is read through the clipboard, which gets its text back.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    preview->setTextCursor(cursor);
    // Released after the cursor is set, so that what the selection reported is dropped while the
    // preview still has it selected.
    view->releaseSelection();
    // The task is started and held, because it waits 50 ms on the fake clock. Awaiting it before
    // moving the clock would not finish.
    QCoro::Task<> freezing = view->freezeSelection();
    fixture.clock->advance(50ms);
    await(std::move(freezing));
    EXPECT_EQ(view->frozenText(), QStringLiteral("two"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// The kept selection is the view's own: handing it to an action leaves it in place for the next one.
TEST_F(NotesEditorViewTest, TheKeptSelectionReadsTheSameEveryTime)
{
    // Without a kept text the preview is asked through the clipboard, which waits on the clock.
    const auto selected = [this] {
        // The read is started before the clock moves, so that a wait inside it can end. Reads that
        // need no wait are not affected by the extra 50 ms.
        QCoro::Task<QString> reading = view->getSelectedText();
        fixture.clock->advance(50ms);
        return await(std::move(reading));
    };
    open(QStringLiteral("alpha beta\n\ngamma delta"));
    view->grab();
    NotePreviewView* preview = view->preview();
    const std::optional<NotePreviewView::Paragraph> paragraph = preview->paragraphAt(QPoint(40, 30));
    ASSERT_TRUE(paragraph.has_value());
    emit preview->paragraphPressed(paragraph->rect, paragraph->text);
    await(view->freezeSelection());
    ASSERT_EQ(view->frozenText(), QStringLiteral("alpha beta"));
    // Two reads in a row show that the first does not use up the kept text.
    for (int read = 1; read <= 2; ++read) {
        EXPECT_EQ(selected(), QStringLiteral("alpha beta")) << "frozen, read " << read;
        EXPECT_EQ(view->frozenText(), QStringLiteral("alpha beta")) << "frozen, after read " << read;
    }

    // From here the highlighted paragraph answers in place of the frozen text.
    view->releaseSelection();
    for (int read = 1; read <= 2; ++read) {
        EXPECT_EQ(selected(), QStringLiteral("alpha beta")) << "highlighted, read " << read;
        EXPECT_EQ(view->highlightedText(), QStringLiteral("alpha beta")) << "highlighted, after read " << read;
    }

    view->setPreview(false);
    // The first paragraph and its two line breaks take 12 characters, so "gamma" is 12 to 17.
    view->editField()->setNoteCursor(NoteCursor { 12, 17 });
    await(view->freezeSelection());
    for (int read = 1; read <= 2; ++read) {
        EXPECT_EQ(selected(), QStringLiteral("gamma")) << "frozen in edit mode, read " << read;
        EXPECT_EQ(view->frozenText(), QStringLiteral("gamma")) << "frozen in edit mode, after read " << read;
    }
}

TEST_F(NotesEditorViewTest, LockedNoteRefusesEveryWrite)
{
    // The file holds the encrypted envelope and the view is given no password, so the note opens
    // locked.
    const QString envelope
        = await(fixture.container->read(noteCryptoProvider)->encrypt(QStringLiteral("secret"), QStringLiteral("pw")));
    open(envelope);
    EXPECT_TRUE(view->session()->isLocked());
    EXPECT_TRUE(view->lockedOverlay()->isVisible());
    // The first three calls are made in preview and the last in edit mode, so the lock is what
    // stops them, not the mode.
    view->insertAtCursor(QStringLiteral("x"));
    view->insertImageBlock(QStringLiteral("p.png"));
    view->deleteCardBlock(0);
    view->setPreview(false);
    view->applyFormat(QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("x"));
    EXPECT_EQ(view->currentContent(), envelope);
    // A pending save would mean that a refused edit had still marked the note as changed, and the
    // envelope could be written over.
    EXPECT_FALSE(view->session()->isSavePending());
    EXPECT_TRUE(view->editField()->isReadOnly());
}

TEST_F(NotesEditorViewTest, AFailedSaveShowsWhyInTheErrorColourAndKeepsTheText)
{
    open(QStringLiteral("kept"));
    const QString path = fixture.notesFolder() + QStringLiteral("/v.md");
    // The file goes first, since a folder cannot be made where a file stands.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path)) << "no file can be written in a folder's place";
    view->setPreview(false);
    view->editField()->setNoteCursor(NoteCursor::collapsed(4));
    QTest::keyClick(view->editField(), Qt::Key_Exclam);
    fixture.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([this] { return view->saveErrorLabel()->isVisible(); }));
    const QString shown = view->saveErrorLabel()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("保存失败："))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Exception")));
    EXPECT_EQ(
        view->saveErrorLabel()->palette().color(QPalette::WindowText), AppColors::color(ColorScheme::light().error));
    EXPECT_EQ(view->currentContent(), QStringLiteral("kept!"));
    // The failed save stays pending, so the text is still due to be written.
    EXPECT_TRUE(view->session()->isSavePending());

    // The path is free again, and the next key starts a new pause. The save then writes the whole
    // text, with the "!" that failed earlier.
    ASSERT_TRUE(QDir(path).removeRecursively());
    QTest::keyClick(view->editField(), Qt::Key_Question);
    fixture.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([this] { return onDisk() == QStringLiteral("kept!?"); }));
    EXPECT_TRUE(waitUntil([this] { return !view->saveErrorLabel()->isVisible(); }));
}

// The two round buttons keep their place at the lower right of the note while the save failure line
// above it comes and goes.
TEST_F(NotesEditorViewTest, TheRoundButtonsStayAtTheLowerRightWhileASaveFailureShows)
{
    open(QStringLiteral("kept"));
    view->setPreview(false);
    // The distance from the button's lower edge to the bottom of the view: in a view 500 high, an
    // edge at 480 gives 20. Unlike the top position, it shows at once whether the button was
    // pushed up from the bottom.
    const auto gapBelow = [this](QWidget* button) {
        return view->height() - button->mapTo(view.get(), QPoint(0, button->height())).y();
    };
    const auto inPlace = [&](int syncGap, int modeGap) {
        // Showing or hiding the label merely posts a layout request. It is delivered first, so
        // that the positions are not read from the old layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return gapBelow(view->syncButton()) == syncGap && gapBelow(view->modeButton()) == modeGap;
    };
    // Measured in edit mode before the failure, as the reference for both later checks.
    const int syncGap = gapBelow(view->syncButton());
    const int modeGap = gapBelow(view->modeButton());
    // The mode button sits above the sync button, so its gap is the larger one.
    ASSERT_GT(modeGap, syncGap);

    const QString path = fixture.notesFolder() + QStringLiteral("/v.md");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path)) << "no file can be written in a folder's place";
    view->editField()->setNoteCursor(NoteCursor::collapsed(4));
    QTest::keyClick(view->editField(), Qt::Key_Exclam);
    fixture.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([this] { return view->saveErrorLabel()->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return inPlace(syncGap, modeGap); }))
        << "while the line shows: " << gapBelow(view->syncButton()) << " " << gapBelow(view->modeButton());

    ASSERT_TRUE(QDir(path).removeRecursively());
    QTest::keyClick(view->editField(), Qt::Key_Question);
    fixture.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([this] { return !view->saveErrorLabel()->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return inPlace(syncGap, modeGap); }))
        << "after the line went: " << gapBelow(view->syncButton()) << " " << gapBelow(view->modeButton());
}

TEST_F(NotesEditorViewTest, FontSizeStaysBetween12And24)
{
    open(QStringLiteral("x"));
    // The range is 12 wide and each step is 1, so 12 steps reach the top from wherever the size
    // starts.
    for (int i = 0; i < 12; ++i) {
        view->adjustFontSize(1);
    }
    EXPECT_EQ(view->fontSize(), 24);
    // Twelve steps would go from 24 to 12. The other eight check that the size stops there.
    for (int i = 0; i < 20; ++i) {
        view->adjustFontSize(-1);
    }
    EXPECT_EQ(view->fontSize(), 12);
}

} // namespace
