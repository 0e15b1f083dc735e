// The notes library page on a seeded library: layouts at the width thresholds, the right panel's
// bounds, opening notes, note-open requests, drops on folder rows, saves that leave a note in its
// folder, the tab re-tap and the phone screens with their bottom sheet.
#include "notes/notes_fixture.h"

#include "core/navigation/navigation_providers.h"
#include "core/navigation/page_context.h"
#include "features/notes/presentation/column/notes_ai_button.h"
#include "features/notes/presentation/column/notes_column_header.h"
#include "features/notes/presentation/column/notes_editor_column.h"
#include "features/notes/presentation/column/notes_read_aloud.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/library/notes_attachments_tab.h"
#include "features/notes/presentation/library/notes_drag_auto_scroll.h"
#include "features/notes/presentation/library/notes_empty_state.h"
#include "features/notes/presentation/library/notes_left_panel.h"
#include "features/notes/presentation/library/notes_library_page.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/library/notes_panel_sheet.h"
#include "features/notes/presentation/library/notes_phone_tab_bar.h"
#include "features/notes/presentation/library/notes_phone_view.h"
#include "features/notes/presentation/library/notes_resize_handle.h"
#include "features/notes/presentation/library/notes_right_panel.h"
#include "features/notes/presentation/library/notes_row_list.h"
#include "features/notes/presentation/library/notes_sentences_tab.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "features/vocabulary/vocabulary_providers.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/overlay_host.h"
#include "support/app_harness.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

using Layout = NotesLibraryPage::Layout;
using View = NotesLibraryPageState::MobileView;

// Seeds two folders, a note in the first and a note in none, and drives a real page over them. The
// page comes only with open(), so a test can add rows or pick a width first. The fixture is
// declared before the root widget and thus outlives it and the overlay host that is its child.
class NotesLibraryPageTest : public ::testing::Test {
protected:
    explicit NotesLibraryPageTest(std::optional<SessionSnapshot> session = SessionSnapshot::local())
        : fixture(std::move(session))
    {
    }
    void SetUp() override
    {
        folder = fixture.addFolder(QStringLiteral("Reading"), std::nullopt, 1);
        other = fixture.addFolder(QStringLiteral("Writing"), std::nullopt, 2);
        noteArticle = fixture.addNote(QStringLiteral("n1"), folder, QStringLiteral("First note"));
        fixture.writeNoteFile(QStringLiteral("n1"), QStringLiteral("# First note\nbody"));
        fixture.addNote(QStringLiteral("loose"), std::nullopt, QStringLiteral("Loose note"));
        fixture.writeNoteFile(QStringLiteral("loose"), QStringLiteral("loose"));
        overlays = new OverlayHost(fixture.clock, &root);
        root.resize(800, 600);
    }
    void TearDown() override
    {
        // The page has no parent to delete it, and it reads from the fixture's container, so it
        // has to go before the fixture does. Deleting null is fine for a test that never opened
        // one. The events still queued are then run while the container exists.
        delete page;
        QCoreApplication::processEvents();
    }
    void open(int width, int height = 800)
    {
        // The page is resized before it is shown, so the first layout it builds is the one for the
        // width asked for.
        page = new NotesLibraryPage(PageContext { fixture.container.get(), nullptr, overlays });
        page->resize(width, height);
        page->show();
        QCoreApplication::processEvents();
    }
    NotesLibraryPageState* state() const { return page->state(); }
    // The first row of `list` that `match` takes, once the providers have loaded it.
    int waitForRow(NotesRowList* list, const std::function<bool(const NotesRow&)>& match)
    {
        // Stays -1 when no row matches in time, and tapRow refuses that value. The index holds
        // only for the rows as they are now; look it up again after anything that reloads the
        // list.
        int found = -1;
        waitUntil([&] {
            for (size_t i = 0; i < list->rows().size(); ++i) {
                if (match(list->rows()[i])) {
                    found = int(i);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    int folderRow(NotesRowList* list, qint64 id)
    {
        // Matching on isDropTarget() as well as on the id picks the folder's own row, since other
        // rows may carry the same folder id.
        return waitForRow(list, [id](const NotesRow& r) { return r.isDropTarget() && r.folderId == id; });
    }
    int noteRow(NotesRowList* list, const QString& noteId)
    {
        return waitForRow(list, [noteId](const NotesRow& r) { return r.noteId == noteId; });
    }
    void tapRow(NotesRowList* list, int row)
    {
        ASSERT_GE(row, 0);
        // A row outside the viewport has no place that can be clicked, so it is scrolled into view
        // before its rectangle is read. The click goes to the viewport, where a scroll area takes
        // its mouse input.
        list->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center());
    }
    QPoint onPage(NotesRowList* list, int row) const
    {
        // Drag events are sent to the page itself, so the row's centre is translated into the
        // page's coordinates.
        return list->viewport()->mapTo(page, list->rowRect(row).center());
    }
    // A real drag over the page: enter, moves, and a drop when asked; true when the drop was taken.
    bool dragTo(QPoint position, QMimeData* mime, bool drop)
    {
        // The events only point at the mime data; the caller owns it and must keep it alive
        // through the call.
        QDragEnterEvent enter(position, Qt::MoveAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(page, &enter);
        QDragMoveEvent move(position, Qt::MoveAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(page, &move);
        // Without a drop the answer is whether the move was accepted, and the drag is left hanging
        // over the page so that a test can look at the highlight or the scrolling.
        if (!drop) {
            return move.isAccepted();
        }
        QDropEvent dropEvent(position, Qt::MoveAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(page, &dropEvent);
        return dropEvent.isAccepted();
    }

    NotesFixture fixture;
    QWidget root;
    OverlayHost* overlays = nullptr;
    NotesLibraryPage* page = nullptr;
    qint64 folder = 0;
    qint64 other = 0;
    qint64 noteArticle = 0;
};

TEST(NotesLibraryLayout, FollowsThePageWidthAtTheBreakpoints)
{
    // A threshold belongs to the wider layout: 599.9 is still a phone and 600 a tablet. The
    // fractions make sure the width is not rounded before it is compared.
    const struct {
        double width;
        Layout layout;
    } cases[] = {
        { 320, Layout::Phone },
        { 599.9, Layout::Phone },
        { 600, Layout::Tablet },
        { 1199.9, Layout::Tablet },
        { 1200, Layout::Desktop },
        { 1440, Layout::Desktop },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NotesLibraryPage::layoutForWidth(c.width), c.layout) << c.width;
    }
}

TEST_F(NotesLibraryPageTest, SwitchesLayoutWithItsOwnWidthAndKeepsTheSelection)
{
    open(1200);
    EXPECT_EQ(page->currentLayout(), Layout::Desktop);
    ASSERT_NE(page->leftPanel(), nullptr);
    EXPECT_EQ(page->leftPanel()->width(), 260);
    EXPECT_TRUE(page->rightColumn() && page->rightColumn()->isVisible());
    state()->onSelectDoc(QStringLiteral("n1"), noteArticle, QStringLiteral("First note"));
    // One pixel under the desktop threshold the right column is gone and the left panel goes from
    // 260 to 300. The layouts are rebuilt while the state object stays, which is how the selected
    // note survives down to the phone layout.
    page->resize(1199, 800);
    EXPECT_EQ(page->currentLayout(), Layout::Tablet);
    EXPECT_EQ(page->leftPanel()->width(), 300);
    EXPECT_EQ(page->rightColumn(), nullptr);
    page->resize(600, 800);
    EXPECT_EQ(page->currentLayout(), Layout::Tablet);
    page->resize(599, 800);
    EXPECT_EQ(page->currentLayout(), Layout::Phone);
    EXPECT_NE(page->phoneView(), nullptr);
    EXPECT_EQ(state()->_selectedDocId, QStringLiteral("n1"));
}

// The page builds one layout, for the first width it is given: none for the default width of a
// widget not yet laid out, and no editor until a note opens (or a right panel tab that does not show).
TEST_F(NotesLibraryPageTest, BuildsOnlyWhatItsFirstWidthShows)
{
    page = new NotesLibraryPage(PageContext { fixture.container.get(), nullptr, overlays });
    EXPECT_EQ(page->currentLayout(), Layout::None);
    EXPECT_TRUE(page->findChildren<QWidget*>().isEmpty());
    // The first real size decides what is built, and it goes straight to the desktop layout
    // without a phone or tablet one in between.
    page->resize(1440, 800);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->currentLayout(), Layout::Desktop);
    EXPECT_EQ(page->findChild<NotesEditorColumn*>(), nullptr);
    EXPECT_EQ(state()->editor(), nullptr);
    ASSERT_NE(page->rightPanel(), nullptr);
    EXPECT_EQ(page->rightPanel()->findChild<NotesSentencesTab*>(), nullptr);
    EXPECT_EQ(page->rightPanel()->findChild<NotesAttachmentsTab*>(), nullptr);

    // Selecting a note is what creates the editor column. The column is there at once, but the
    // session takes the note's id only when its loading gets that far, hence the wait.
    state()->onSelectDoc(QStringLiteral("n1"), noteArticle, QStringLiteral("First note"));
    ASSERT_NE(page->findChild<NotesEditorColumn*>(), nullptr);
    ASSERT_NE(state()->editor(), nullptr);
    EXPECT_TRUE(state()->editor()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return state()->editor()->session()->noteId() == QStringLiteral("n1"); }));
    NotesRightPanel* panel = page->rightPanel();
    panel->setActiveTab(NotesRightPanel::Tab::Attachment);
    auto* attachments = panel->findChild<NotesAttachmentsTab*>();
    ASSERT_NE(attachments, nullptr);
    EXPECT_TRUE(waitUntil([attachments] { return attachments->isVisible(); }));
    EXPECT_EQ(panel->findChild<NotesSentencesTab*>(), nullptr);
}

TEST_F(NotesLibraryPageTest, RightPanelResizeIsClampedToItsBounds)
{
    open(1440);
    auto* handle = page->findChild<NotesResizeHandle*>();
    ASSERT_NE(handle, nullptr);
    // Dragging left widens the panel, so a negative dx adds to the width. The move event is built
    // by hand so that it carries the held left button.
    const auto drag = [&](int dx) {
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(2 + dx, 10), handle->mapToGlobal(QPointF(2 + dx, 10)), Qt::NoButton,
            Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(2 + dx, 10));
    };
    // From 280 a drag of -500 would give 780 and stops at 420; from there 500 would give -80 and
    // stops at 220. The drag of 30 stays at that bound, and -40 then counts from 220 and gives
    // 260, so nothing of the overshoot is remembered.
    EXPECT_EQ(state()->_rightPanelWidth, 280);
    drag(-500);
    EXPECT_EQ(state()->_rightPanelWidth, 420);
    drag(-50);
    EXPECT_EQ(state()->_rightPanelWidth, 420);
    drag(500);
    EXPECT_EQ(state()->_rightPanelWidth, 220);
    drag(30);
    EXPECT_EQ(state()->_rightPanelWidth, 220);
    drag(-40);
    EXPECT_EQ(state()->_rightPanelWidth, 260);
    // The column is 4 px wider than the stored panel width.
    EXPECT_EQ(page->rightColumn()->width(), 264);
}

TEST_F(NotesLibraryPageTest, SelectingANoteInTheTreeOpensItInTheEditor)
{
    open(1440);
    NotesRowList* tree = page->leftPanel()->list();
    // The folder has to be opened first, because the row of the note inside it shows only while
    // the folder is expanded.
    tapRow(tree, folderRow(tree, folder));
    EXPECT_EQ(state()->_selectedFolderId, folder);
    EXPECT_TRUE(state()->_expandedFolderIds.contains(folder));
    tapRow(tree, noteRow(tree, QStringLiteral("n1")));
    EXPECT_EQ(state()->_selectedDocId, QStringLiteral("n1"));
    EXPECT_EQ(state()->_selectedArticleId, noteArticle);
    // The generation goes up with each note opened and is part of the right panel's object name,
    // so "right_1" shows that the panel was built for this selection.
    EXPECT_EQ(state()->_panelGeneration, 1);
    ASSERT_NE(state()->editor(), nullptr);
    EXPECT_TRUE(state()->editor()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return state()->editor()->session()->noteId() == QStringLiteral("n1"); }));
    ASSERT_NE(page->rightPanel(), nullptr);
    EXPECT_EQ(page->rightPanel()->objectName(), QStringLiteral("right_1"));
    // Keyboard: the focused row opens with Enter.
    tree->setFocus();
    tree->setFocusedRow(noteRow(tree, QStringLiteral("loose")));
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(state()->_selectedDocId, QStringLiteral("loose"));
    EXPECT_EQ(state()->_panelGeneration, 2);
}

// A note just made takes the keyboard: what the learner types after "新建笔记" or "增加文件" goes into
// it, without a click into the note first.
TEST_F(NotesLibraryPageTest, ANewNoteTakesTheKeyboard)
{
    enum class Action { EmptyStateButton, FolderMenu, PhoneHeaderButton };
    const struct {
        const char* name;
        int width;
        Action action;
    } cases[] = {
        { "the empty state's 新建笔记", 1440, Action::EmptyStateButton },
        { "a folder's 增加文件", 1440, Action::FolderMenu },
        { "the phone header's 新建笔记", 400, Action::PhoneHeaderButton },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts on a fresh page, because the note made by the previous one would still
        // be selected and hide the empty state. The first pass deletes null.
        delete page;
        open(c.width);
        page->activateWindow();
        // Key events sent to a window reach the focused widget only while that window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(page));
        switch (c.action) {
        case Action::EmptyStateButton: {
            auto* button = page->findChild<NotesEmptyState*>()->findChild<QPushButton*>();
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
        case Action::FolderMenu: {
            NotesRowList* tree = page->leftPanel()->list();
            const int row = folderRow(tree, folder);
            // The tree holds the focus before the menu opens, so the new note has to take it away
            // from there.
            tree->setFocus();
            QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->rowRect(row).center());
            QMenu* menu = nullptr;
            // The menu is a popup of its own and not looked up as a child of the page. Its action
            // is found by its data, "addFile", which does not depend on the label.
            ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
            QAction* addFile = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->data().toString() == QStringLiteral("addFile")) {
                    addFile = action;
                }
            }
            ASSERT_NE(addFile, nullptr);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(addFile).center());
            break;
        }
        case Action::PhoneHeaderButton: {
            QToolButton* add = nullptr;
            // The header button has no name to search for, so it is picked by its tooltip among
            // the tool buttons of the folders screen.
            for (auto* button : page->phoneView()->screen(int(View::Folders))->findChildren<QToolButton*>()) {
                if (button->toolTip() == QStringLiteral("新建笔记")) {
                    add = button;
                }
            }
            ASSERT_NE(add, nullptr);
            QTest::mouseClick(add, Qt::LeftButton);
            break;
        }
        }
        // The new note opens, empty, in edit mode.
        ASSERT_TRUE(waitUntil([&] {
            // All of these have to hold before typing: the id is selected before the session has
            // loaded it, and keys sent during loading or in preview would not reach the text.
            NotesEditorView* editor = state()->editor();
            return editor && state()->_selectedDocId && editor->session()->noteId() == *state()->_selectedDocId
                && !editor->session()->isLoading() && !editor->isPreview() && editor->isVisible();
        }));
        for (const char key : { 'h', 'i' }) {
            // The keys go to the window and not to the edit field. Sent to the field directly they
            // would arrive even without focus, and the test would prove nothing.
            QTest::keyClick(page->windowHandle(), key);
        }
        auto* field = state()->editor()->findChild<NoteEditField*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->noteText().toStdString(), "hi");
    }
}

// Every action of the note's head shows whole at every desktop width; the AI actions that do not fit
// wait, in their order, behind "更多".
TEST_F(NotesLibraryPageTest, EveryHeadActionShowsWholeOrWaitsBehindMore)
{
    open(1024);
    state()->onSelectDoc(QStringLiteral("n1"), noteArticle, QStringLiteral("First note"));
    const QStringList labels { QStringLiteral("切句"), QStringLiteral("批注"), QStringLiteral("翻译"),
        QStringLiteral("深度分析") };
    // The head of the column the layout of this width built.
    const auto headAt = [this](int width) {
        page->resize(width, 800);
        // Settling one layout can post a request for another one nested in it, so the requests are
        // delivered in several passes before anything is measured.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        // The column is looked up anew for each width, since crossing 1200 replaces the layout and
        // with it the header.
        auto* column = page->findChild<NotesEditorColumn*>();
        return column ? column->header() : nullptr;
    };
    for (const bool panelShown : { true, false }) {
        state()->update([&] { state()->_showRightPanel = panelShown; });
        // The range starts in the tablet layout and crosses into the desktop one, in steps of 8
        // px, once with the right panel and once without.
        for (int width = 1024; width <= 1920; width += 8) {
            SCOPED_TRACE(testing::Message() << width << (panelShown ? "" : " without the right panel"));
            NotesColumnHeader* header = headAt(width);
            ASSERT_NE(header, nullptr);
            // The visible region catches a control that a parent or a sibling covers; the
            // rectangle check catches one that reaches past the header's edge.
            const auto whole = [header](QWidget* control) {
                const QRect area(control->mapTo(header, QPoint(0, 0)), control->size());
                return control->visibleRegion() == QRegion(control->rect()) && header->rect().contains(area);
            };
            // Collects the buttons shown first and the visible menu entries after them. Comparing
            // with the labels then checks order as well as presence: with two buttons showing,
            // they must be the first two labels and the menu must hold the last two.
            QStringList reachable;
            for (int index = 0; index < 4; ++index) {
                NotesAiButton* button = header->aiButton(index);
                if (button->isVisibleTo(header)) {
                    EXPECT_TRUE(whole(button)) << button->text().toStdString();
                    reachable << button->text();
                }
            }
            auto* more = header->findChild<QToolButton*>(QStringLiteral("notesAiMore"));
            if (reachable.size() < 4) {
                ASSERT_NE(more, nullptr);
                ASSERT_TRUE(more->isVisibleTo(header));
                EXPECT_TRUE(whole(more));
                ASSERT_NE(more->menu(), nullptr);
                for (QAction* entry : more->menu()->actions()) {
                    if (entry->isVisible()) {
                        reachable << entry->text();
                    }
                }
            } else if (more) {
                EXPECT_FALSE(more->isVisibleTo(header));
            }
            EXPECT_EQ(reachable, labels);
            for (QWidget* control : { static_cast<QWidget*>(header->readButton()),
                     static_cast<QWidget*>(header->shareButton()), static_cast<QWidget*>(header->chevron()) }) {
                if (control->isVisibleTo(header)) {
                    EXPECT_TRUE(whole(control)) << control->objectName().toStdString();
                }
            }
        }
    }
    // Wide enough, all four show.
    NotesColumnHeader* header = headAt(1920);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->aiButton(3)->isVisibleTo(header));
}

TEST_F(NotesLibraryPageTest, AnOpenRequestForADeletedNoteWarnsAndChangesNothing)
{
    // The row exists but is marked as deleted, so the request finds an article that must not be
    // opened.
    const qint64 gone = fixture.addNote(QStringLiteral("gone"), folder, QStringLiteral("Gone"));
    await(fixture.db->executeRaw(QStringLiteral("UPDATE articles SET deleted_at = 1 WHERE id = %1").arg(gone), {},
        { QStringLiteral("articles") }));
    open(1440);
    state()->onSelectDoc(QStringLiteral("n1"), noteArticle, QStringLiteral("First note"));
    fixture.container->notifier(noteOpenRequestProvider).request(gone, QStringLiteral("word"));
    EXPECT_TRUE(
        waitUntil([&] { return overlays->currentSnackBarText() == QStringLiteral("未找到该生词对应的笔记文章"); }));
    // A request is used up even when it fails; left in place it could be answered again later.
    EXPECT_FALSE(fixture.container->read(noteOpenRequestProvider));
    EXPECT_EQ(state()->_selectedDocId, QStringLiteral("n1"));

    // The word is trimmed before it is searched for. The mobile view turns to the reader on a
    // desktop page too, so a later switch to the phone layout would show the note.
    fixture.container->notifier(noteOpenRequestProvider).request(noteArticle, QStringLiteral("  body "));
    EXPECT_TRUE(waitUntil([&] { return state()->_locateWord == QStringLiteral("body"); }));
    EXPECT_EQ(state()->_mobileView, View::Reader);
    EXPECT_FALSE(fixture.container->read(noteOpenRequestProvider));
}

// A note whose id holds ".md" itself opens under its whole id, not one with every ".md" removed.
TEST_F(NotesLibraryPageTest, AnOpenRequestOpensANoteWhoseIdHoldsTheSuffixUnderItsWholeId)
{
    // The stored file name is "notes.md-2024.md". Only the ending may go; removing every ".md"
    // would give "notes-2024", an id that no file has.
    const qint64 article = fixture.addNote(QStringLiteral("notes.md-2024"), folder, QStringLiteral("Kept"));
    open(1440);
    fixture.container->notifier(noteOpenRequestProvider).request(article, QStringLiteral("kept"));
    ASSERT_TRUE(waitUntil([&] { return state()->_locateWord == QStringLiteral("kept"); }));
    EXPECT_EQ(state()->_selectedDocId, QStringLiteral("notes.md-2024"));
}

TEST_F(NotesLibraryPageTest, ADroppedNoteOnAFolderRowAsksForTheMove)
{
    open(1440);
    // Read before any drop, so that the final wait can count the raises this test causes.
    const int refreshed = fixture.container->read(notesRefreshCounter);
    NotesRowList* tree = page->leftPanel()->list();
    QSignalSpy moves(page->leftPanel(), &NotesLeftPanel::moveRequested);
    QSignalSpy reorders(page->leftPanel(), &NotesLeftPanel::reorderRequested);
    const int target = folderRow(tree, other);
    std::unique_ptr<QMimeData> note(NotesRowList::noteMimeData(QStringLiteral("loose"), QStringLiteral("Loose note")));
    // Hovering alone marks the row and its kind of drop; the signal comes only with the drop,
    // which also clears the mark.
    EXPECT_TRUE(dragTo(onPage(tree, target), note.get(), false));
    EXPECT_EQ(tree->dragOverRow(), target);
    EXPECT_EQ(tree->dragOverKind(), NotesRowLook::DragOver::Doc);
    EXPECT_TRUE(dragTo(onPage(tree, target), note.get(), true));
    EXPECT_EQ(tree->dragOverKind(), NotesRowLook::DragOver::None);
    ASSERT_EQ(moves.count(), 1);
    // Argument 0 is the note's id and argument 2 the folder it was dropped on.
    EXPECT_EQ(moves[0][0].toString(), QStringLiteral("loose"));
    EXPECT_EQ(moves[0][2].toLongLong(), other);

    // A folder on itself is refused; on another folder it asks for the reorder.
    std::unique_ptr<QMimeData> self(NotesRowList::folderMimeData(other));
    // The refused drops, this one and the one on the header, must not raise the refresh counter,
    // or the count of two at the end would not hold.
    EXPECT_FALSE(dragTo(onPage(tree, target), self.get(), true));
    std::unique_ptr<QMimeData> dragged(NotesRowList::folderMimeData(folder));
    EXPECT_TRUE(dragTo(onPage(tree, target), dragged.get(), false));
    EXPECT_EQ(tree->dragOverKind(), NotesRowLook::DragOver::Folder);
    EXPECT_TRUE(dragTo(onPage(tree, target), dragged.get(), true));
    ASSERT_EQ(reorders.count(), 1);
    EXPECT_EQ(reorders[0][0].toLongLong(), folder);
    EXPECT_EQ(reorders[0][1].toLongLong(), other);
    // Nowhere else takes a drop: not the header.
    EXPECT_FALSE(dragTo(onPage(tree, 0), note.get(), true));
    EXPECT_EQ(moves.count(), 1);
    // The move and the reorder each end by raising the notes' refresh counter: the test ends (and
    // its container goes) only after both.
    EXPECT_TRUE(waitUntil([&] { return fixture.container->read(notesRefreshCounter) == refreshed + 2; }));
}

// Signed in, where every save also looks after the note's row.
class NotesLibraryPageSignedInTest : public NotesLibraryPageTest {
protected:
    NotesLibraryPageSignedInTest()
        : NotesLibraryPageTest(signedInSession())
    {
    }
};

// A save keeps the note in the folder it is in: neither the folder tapped since it was opened nor
// the one it was opened in after a drag moved it takes it.
TEST_F(NotesLibraryPageSignedInTest, SavingAnOpenNoteLeavesItInItsFolder)
{
    enum class Then { TapAnotherFolder, DragIntoAnotherFolder };
    struct Case {
        const char* name;
        Then then;
        // Where the note is once it was saved.
        bool inOther;
    };
    const Case cases[] = {
        { "another folder tapped", Then::TapAnotherFolder, false },
        { "dragged into another folder", Then::DragIntoAnotherFolder, true },
    };
    // Reads the folder from the database each time, because the saved row is what counts here and
    // not what the page shows.
    const auto folderOfNote = [&] {
        return await(fixture.db->selectFirst<ArticlesTable>({ .where = ArticlesTable::id == noteArticle }))->folderId;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the note back into the first folder, so a case does not depend on where an earlier
        // one left it.
        await(fixture.db->update(
            ArticlesCompanion { .folderId = std::optional<qint64>(folder) }, ArticlesTable::id == noteArticle));
        open(1440);
        NotesRowList* tree = page->leftPanel()->list();
        tapRow(tree, folderRow(tree, folder));
        tapRow(tree, noteRow(tree, QStringLiteral("n1")));
        NotesEditorView* editor = state()->editor();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(waitUntil(
            [&] { return editor->session()->noteId() == QStringLiteral("n1") && !editor->session()->isLoading(); }));
        if (c.then == Then::TapAnotherFolder) {
            // Tapping a folder changes the selected folder while the note stays open, so a save
            // that used the selection would move the note.
            tapRow(tree, folderRow(tree, other));
            ASSERT_EQ(state()->_selectedFolderId, other);
        } else {
            std::unique_ptr<QMimeData> note(
                NotesRowList::noteMimeData(QStringLiteral("n1"), QStringLiteral("First note")));
            ASSERT_TRUE(dragTo(onPage(tree, folderRow(tree, other)), note.get(), true));
            // The move is written asynchronously, so the save must wait until the row really holds
            // the new folder. The selected folder is still the old one, which is what a wrong save
            // would write back.
            ASSERT_TRUE(waitUntil([&] { return folderOfNote() == other; }));
            ASSERT_EQ(state()->_selectedFolderId, folder);
        }
        editor->setPreview(false);
        // The cursor is put at the end of the text so that the typed letter is appended.
        editor->editField()->setNoteCursor(NoteCursor::collapsed(int(editor->session()->content().size())));
        QTest::keyClicks(editor->editField(), QStringLiteral("x"));
        // Passing the save delay makes the save due, and awaiting flushSave() makes sure it has
        // ended before the folder is read.
        fixture.clock->advance(NoteEditorSession::kSaveDelay);
        await(editor->session()->flushSave());
        // Without a change in the text there would be nothing to save, and the folder check below
        // would pass for no reason.
        ASSERT_TRUE(editor->session()->content().contains(QLatin1Char('x')));
        EXPECT_EQ(folderOfNote(), c.inOther ? other : folder);
        delete page;
        // TearDown deletes the page as well, so the pointer must not be left on the one deleted
        // here.
        page = nullptr;
        QCoreApplication::processEvents();
    }
}

TEST_F(NotesLibraryPageTest, ReTappingTheTabClearsTheSelection)
{
    open(1440);
    state()->update([&] { state()->_expandedFolderIds.insert(folder); });
    state()->onSelectDoc(QStringLiteral("n1"), noteArticle, QStringLiteral("First note"));
    state()->update([&] {
        state()->_selectedFolderId = folder;
        state()->_mobileView = View::Reader;
    });
    auto* center = page->findChild<QStackedWidget*>();
    ASSERT_NE(center, nullptr);
    // Index 1 of the stack is the editor and index 0 the empty state.
    EXPECT_EQ(center->currentIndex(), 1);
    // The page answers the signal within this call, so the checks below do not wait. The selection
    // and the mobile view are reset, while the expanded folders and the last title stay.
    fixture.container->notifier(doubleTapTabSignalProvider(0)).bump();
    EXPECT_FALSE(state()->_selectedDocId);
    EXPECT_FALSE(state()->_selectedFolderId);
    EXPECT_FALSE(state()->_selectedArticleId);
    EXPECT_EQ(state()->_mobileView, View::Folders);
    EXPECT_EQ(state()->_selectedDocTitle, QStringLiteral("First note"));
    EXPECT_TRUE(state()->_expandedFolderIds.contains(folder));
    EXPECT_EQ(center->currentIndex(), 0) << "the empty state shows again";
    // Another branch's re-tap is not ours.
    state()->onSelectDoc(QStringLiteral("n1"), noteArticle, QStringLiteral("First note"));
    fixture.container->notifier(doubleTapTabSignalProvider(1)).bump();
    EXPECT_TRUE(state()->_selectedDocId);
}

TEST_F(NotesLibraryPageTest, PhoneScreensMoveBetweenFoldersListAndReader)
{
    open(400);
    NotesPhoneView* phone = page->phoneView();
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->currentScreen(), phone->screen(int(View::Folders)));
    // The state changes with the tap itself, while the screen shown may follow later; hence a
    // plain check for the first and a wait for the second.
    tapRow(phone->folderList(), folderRow(phone->folderList(), folder));
    EXPECT_EQ(state()->_mobileView, View::Notes);
    EXPECT_EQ(state()->_selectedFolderId, folder);
    EXPECT_TRUE(waitUntil([&] { return phone->currentScreen() == phone->screen(int(View::Notes)); }));
    tapRow(phone->noteList(), noteRow(phone->noteList(), QStringLiteral("n1")));
    EXPECT_EQ(state()->_mobileView, View::Reader);
    EXPECT_EQ(state()->_selectedDocId, QStringLiteral("n1"));
    EXPECT_TRUE(waitUntil([&] { return phone->currentScreen() == phone->screen(int(View::Reader)); }));
    // The title comes from the folder's record, which has to load first.
    EXPECT_TRUE(waitUntil([&] { return phone->noteListTitle()->text() == QStringLiteral("Reading"); }));

    // The bottom panel opens the right panel in a sheet on the tapped tab and keeps it highlighted.
    NotesPhoneTabBar* tabs = phone->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    ASSERT_NE(phone->sheet(), nullptr);
    auto* panel = qobject_cast<NotesRightPanel*>(phone->sheet()->content());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->activeTab(), NotesRightPanel::Tab::Sentence);
    EXPECT_DOUBLE_EQ(phone->sheet()->fraction(), 0.6);
    // A drag far past either end shows the sheet's bounds: it opens at 0.6 of the height and stays
    // between 0.3 and 0.9.
    phone->sheet()->dragBy(-10000);
    EXPECT_DOUBLE_EQ(phone->sheet()->fraction(), 0.9);
    phone->sheet()->dragBy(10000);
    EXPECT_DOUBLE_EQ(phone->sheet()->fraction(), 0.3);
    // At its smallest the sheet leaves the top of its area free, so a click at (10, 10) misses the
    // panel and closes it. The tab chosen stays recorded and highlighted.
    QTest::mouseClick(phone->sheet(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(waitUntil([&] { return phone->sheet() == nullptr; }));
    EXPECT_EQ(state()->_mobileBottomTab, 2);
    EXPECT_TRUE(waitUntil([&] { return tabs->active() == 2; }));

    // Back to the list, then to the folders.
    auto* back = phone->screen(int(View::Reader))->findChild<QToolButton*>();
    ASSERT_NE(back, nullptr);
    back->click();
    EXPECT_EQ(state()->_mobileView, View::Notes);
}

TEST_F(NotesLibraryPageTest, PhoneBookDeleteDeletesTheBook)
{
    const qint64 books = fixture.addFolder(QStringLiteral("书籍阅读"));
    const qint64 book = fixture.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_BOOK") },
        { .title = std::optional<QString>(QStringLiteral("A Book")), .folderId = books }));
    open(400);
    // Sets the state directly instead of tapping through the folders screen, since only the list
    // of books matters here.
    state()->update([&] {
        state()->_selectedFolderId = books;
        state()->_mobileView = View::Notes;
    });
    NotesPhoneView* phone = page->phoneView();
    NotesRowList* list = phone->noteList();
    const int row = waitForRow(list, [](const NotesRow& r) { return r.kind == NotesRow::Kind::Book; });
    ASSERT_GE(row, 0);
    QSignalSpy deletes(phone, &NotesPhoneView::deleteBookRequested);
    QRect button;
    // The row's buttons are painted and not widgets, so their rectangles come from the same
    // painter function that lays them out, and the click is aimed at the box it reports.
    for (const auto& [kind, box] : NotesRowPainter::buttons(list->rows()[size_t(row)], list->rowRect(row), true)) {
        if (kind == NotesRow::Button::Delete) {
            button = box;
        }
    }
    ASSERT_TRUE(button.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    // The signal carries the row id and the title of the book, which the receiver needs to name
    // it.
    ASSERT_EQ(deletes.count(), 1);
    EXPECT_EQ(deletes[0][0].toLongLong(), book);
    EXPECT_EQ(deletes[0][1].toString(), QStringLiteral("A Book"));
}

TEST_F(NotesLibraryPageTest, PhoneDragNearAListEdgeScrollsItFromAnywhereOnThePage)
{
    // Forty loose notes make the folder list taller than a 700 px page, so that it can scroll at
    // all.
    for (int i = 0; i < 40; ++i) {
        fixture.addNote(QStringLiteral("u%1").arg(i), std::nullopt, QStringLiteral("Unfiled %1").arg(i));
    }
    open(400, 700);
    NotesRowList* list = page->phoneView()->folderList();
    waitForRow(list, [](const NotesRow& r) { return r.noteId == QStringLiteral("u39"); });
    // The rows can be there before the scroll bar has its range, so the range is awaited
    // separately.
    ASSERT_TRUE(waitUntil([&] { return list->verticalScrollBar()->maximum() > 0; }));
    std::unique_ptr<QMimeData> note(NotesRowList::noteMimeData(QStringLiteral("u1"), QStringLiteral("Unfiled 1")));
    const int listTop = list->mapTo(page, QPoint(0, 0)).y();
    const int listBottom = listTop + list->height();
    // Qt gives a drag to the nearest widget under it that takes drops: everywhere the page itself.
    const auto dropTargetAt = [&](QPoint position) {
        // Starts at the deepest child under the point and climbs to the first widget that accepts
        // drops. If the list took drops itself, the page would get no moves over it and could not
        // scroll it.
        QWidget* widget = page->childAt(position);
        while (widget && !widget->acceptDrops()) {
            widget = widget->parentWidget();
        }
        return widget;
    };
    EXPECT_EQ(dropTargetAt(QPoint(100, listTop - 40)), page);
    EXPECT_EQ(dropTargetAt(QPoint(100, listTop + 20)), page);
    // 40 px above the list: over the search field, still within the margin.
    dragTo(QPoint(100, listTop - 40), note.get(), false);
    EXPECT_TRUE(page->autoScroll()->isRunning());
    EXPECT_DOUBLE_EQ(page->autoScroll()->velocity(), -16);
    // Ten pixels inside the bottom edge the step is 14.333. The clock's 48 ms are three ticks of
    // 16 ms, which give 43; the earlier upward phase adds nothing, as the clock stood still during
    // it.
    dragTo(QPoint(100, listBottom - 10), note.get(), false);
    EXPECT_GT(page->autoScroll()->velocity(), 14);
    fixture.clock->advance(48ms);
    EXPECT_EQ(list->verticalScrollBar()->value(), 43);
    // A drag that leaves the page sends no further moves, so the leave event has to stop the
    // ticks.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(page, &leave);
    EXPECT_FALSE(page->autoScroll()->isRunning());
}

TEST_F(NotesLibraryPageTest, PhoneTitlesStayOnOneLineAndNeverWidenTheView)
{
    // 18 characters repeated 20 times make 360, far more than one line of a 400 px page can hold.
    const QString longTitle = QStringLiteral("A very long title ").repeated(20);
    const qint64 article = fixture.addNote(QStringLiteral("long"), folder, longTitle);
    open(400);
    NotesPhoneView* phone = page->phoneView();
    // Measured before the long title arrives, so the later comparison shows that the title adds
    // nothing to the minimum width. A title that did would push the whole view wider than the
    // phone.
    const int minimum = phone->minimumSizeHint().width();
    EXPECT_LT(minimum, 400);
    const int width = phone->width();
    state()->onSelectDoc(QStringLiteral("long"), article, longTitle);
    state()->update([&] { state()->_mobileView = View::Reader; });
    ElidedLabel* title = phone->readerTitle();
    ASSERT_TRUE(waitUntil([&] { return title->text() == longTitle; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(phone->minimumSizeHint().width(), minimum);
    EXPECT_EQ(phone->width(), width);
    EXPECT_EQ(title->font().pixelSize(), 16);
    const QStringList lines = title->visibleLines();
    ASSERT_EQ(lines.size(), 1);
    // 0x2026 is the ellipsis: the line is cut at the end and not wrapped.
    EXPECT_TRUE(lines[0].endsWith(QChar(0x2026))) << lines[0].toStdString();
    EXPECT_EQ(phone->noteListTitle()->font().pixelSize(), 17);
}

TEST_F(NotesLibraryPageTest, PhoneFolderMenuButtonShowsItsTooltip)
{
    open(400);
    NotesRowList* list = page->phoneView()->folderList();
    const int row = folderRow(list, folder);
    QRect menu;
    QRect open;
    for (const auto& [kind, box] : NotesRowPainter::buttons(list->rows()[size_t(row)], list->rowRect(row), true)) {
        (kind == NotesRow::Button::Menu ? menu : open) = box;
    }
    ASSERT_TRUE(menu.isValid());
    EXPECT_EQ(list->toolTipAt(menu.center()), QStringLiteral("目录操作"));
    EXPECT_EQ(list->toolTipAt(open.center()), QString());
    // A point on the row itself, 40 px from the left and away from both buttons, has no tooltip
    // either.
    EXPECT_EQ(list->toolTipAt(list->rowRect(row).adjusted(40, 0, 0, 0).topLeft() + QPoint(0, 10)), QString());
    // The note rows' menu has none.
    const int note = noteRow(list, QStringLiteral("loose"));
    for (const auto& [kind, box] : NotesRowPainter::buttons(list->rows()[size_t(note)], list->rowRect(note), true)) {
        EXPECT_EQ(list->toolTipAt(box.center()), QString());
    }
    // The tooltip event over the painted button shows it.
    QHelpEvent help(QEvent::ToolTip, menu.center(), list->viewport()->mapToGlobal(menu.center()));
    QCoreApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("目录操作"));
    // The tooltip belongs to the whole application, so it is hidden here and cannot show up in a
    // later test.
    QToolTip::hideText();
}

TEST_F(NotesLibraryPageTest, PhoneUntitledBookAndChapterPassTheirStoredNames)
{
    const qint64 books = fixture.addFolder(QStringLiteral("书籍阅读"));
    // The title is stored as an empty string, not as NULL. The placeholder is only painted; what
    // is passed on must stay the stored, empty name.
    const qint64 book = fixture.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_BOOK") },
        { .title = std::optional<QString>(QString()), .folderId = books }));
    const qint64 chapter
        = fixture.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_CHAPTER") },
            { .title = std::optional<QString>(QString()),
                .fileName = std::optional<QString>(QStringLiteral("c1.md")),
                .sourceBookId = book }));
    open(400);
    state()->update([&] {
        state()->_selectedFolderId = books;
        state()->_mobileView = View::Notes;
        // Chapters are listed only under an expanded book, so the book is expanded here to give
        // the chapter a row.
        state()->_mobileExpandedBookIds.insert(book);
    });
    NotesPhoneView* phone = page->phoneView();
    NotesRowList* list = phone->noteList();
    const int bookRow = waitForRow(list, [](const NotesRow& r) { return r.kind == NotesRow::Kind::Book; });
    EXPECT_EQ(list->rows()[size_t(bookRow)].text, QString());
    EXPECT_EQ(NotesRowPainter::shownTitle(list->rows()[size_t(bookRow)]), QStringLiteral("未命名书籍"));
    QSignalSpy deletes(phone, &NotesPhoneView::deleteBookRequested);
    for (const auto& [kind, box] :
        NotesRowPainter::buttons(list->rows()[size_t(bookRow)], list->rowRect(bookRow), true)) {
        if (kind == NotesRow::Button::Delete) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        }
    }
    ASSERT_EQ(deletes.count(), 1);
    EXPECT_EQ(deletes[0][0].toLongLong(), book);
    // The signal has the empty title and not "未命名书籍", so the receiver can tell an untitled book
    // from one that really bears that name.
    EXPECT_EQ(deletes[0][1].toString(), QString());

    tapRow(list, waitForRow(list, [](const NotesRow& r) { return r.kind == NotesRow::Kind::Chapter; }));
    // The id is the chapter's file name "c1.md" without its ending, while the article id is the
    // row's own.
    EXPECT_EQ(state()->_selectedDocId, QStringLiteral("c1"));
    EXPECT_EQ(state()->_selectedArticleId, chapter);
    EXPECT_EQ(state()->_titleText, QString());
    EXPECT_EQ(state()->_mobileView, View::Reader);
}

} // namespace
