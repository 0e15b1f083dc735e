/*
 * Builds the notes tab's widgets around one long-lived state object and rebuilds them whenever the
 * page's width falls into another class. A resize leads to `applyLayout`, which deletes the old
 * body, creates the phone view or the wide row, and ends in `refreshWide`. The state's `changed`
 * signal also leads to `refreshWide`, which brings the centre stack and the right panel in line
 * with the selected note. Provider subscriptions feed open requests and repeated tab taps into the
 * state. Drag events take a separate path: `trackDrag` finds the list under the pointer and passes
 * the event on, and `endDrag` clears what the drag left behind.
 */
#include "features/notes/presentation/library/notes_library_page.h"

#include "core/design_system/tokens/app_breakpoints.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/navigation/navigation_providers.h"
#include "core/providers/clock_provider.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_editor_column.h"
#include "features/notes/presentation/library/notes_drag_auto_scroll.h"
#include "features/notes/presentation/library/notes_empty_state.h"
#include "features/notes/presentation/library/notes_left_panel.h"
#include "features/notes/presentation/library/notes_library_operations.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/library/notes_library_style.h"
#include "features/notes/presentation/library/notes_phone_view.h"
#include "features/notes/presentation/library/notes_resize_handle.h"
#include "features/notes/presentation/library/notes_right_panel.h"
#include "features/notes/presentation/library/notes_row_list.h"
#include "features/vocabulary/vocabulary_providers.h"

#include <QDragMoveEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMimeData>
#include <QStackedWidget>

#include <algorithm>

namespace kestrine {

namespace {

const QString kLibraryPageEmptyMessage = QStringLiteral("选择一个笔记开始编辑");
const QString kLibraryPageNewNote = QStringLiteral("新建笔记");

constexpr int kLibraryPageDesktopLeftWidth = 260;
constexpr int kLibraryPageTabletLeftWidth = 300;
// Bounds for the right panel's width, applied both when a drag changes the stored width and when
// `refreshWide` reads it.
constexpr double kLibraryPageRightMin = 220;
constexpr double kLibraryPageRightMax = 420;
// The notes branch of the tab shell.
constexpr int kLibraryPageNotesBranch = 0;

QFrame* libraryPageDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFixedWidth(1);
    fillBackground(divider, AppColors::color(notes_library_style::kDivider));
    return divider;
}

} // namespace

// Creates the state, the drag scroller and the subscriptions, but no visible layout. `changed` is
// connected before the watches are set up, so no update they cause is missed; until a layout
// exists `refreshWide` returns at once because `_center` is null.
NotesLibraryPage::NotesLibraryPage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _state(std::make_unique<NotesLibraryPageState>(context, this))
{
    // Stays null when the context has no container; the page is then built without a clock and
    // without watches.
    std::shared_ptr<Clock> clock;
    if (context.container) {
        clock = context.container->read(clockProvider);
    }
    _autoScroll = std::make_unique<NotesDragAutoScroll>(clock);
    setAcceptDrops(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(_state.get(), &NotesLibraryPageState::changed, this, &NotesLibraryPage::refreshWide);
    setupWatches();
    _state->triggerInitialSync();
    // The layout waits for the first width the page is given (its first resize, at the latest
    // when it shows): built here it would be built for the default width, then again for the real one.
}

NotesLibraryPage::~NotesLibraryPage()
{
    // The scroller was given targets from the phone view, so it stops before that view is deleted.
    _autoScroll->stop();
    // The layouts hold the state; they go before it.
    delete _body;
    _body = nullptr;
}

// Maps a width to one of the three real layouts and never returns `None`. The phone test comes
// first, and whatever is neither phone nor desktop counts as tablet. Only the width matters to the
// page, so the height is passed as 0.
NotesLibraryPage::Layout NotesLibraryPage::layoutForWidth(double width)
{
    const QSizeF size(width, 0);
    if (AppBreakpoints::isPhone(size)) {
        return Layout::Phone;
    }
    return AppBreakpoints::isDesktop(size) ? Layout::Desktop : Layout::Tablet;
}

void NotesLibraryPage::setupWatches()
{
    ProviderContainer* container = _context.container;
    if (!container) {
        return;
    }
    // The value also becomes empty, for instance once a request is consumed, so only a present
    // request is handed on.
    _openRequestSubscription = container->listen(
        noteOpenRequestProvider, [this](const auto&, const std::optional<NoteOpenRequest>& request) {
            if (request) {
                _state->consumeOpenRequest(*request);
            }
        });
    _tabSubscription = container->listen(doubleTapTabSignalProvider(kLibraryPageNotesBranch),
        [this](const std::optional<int>& previous, const int& next) {
            // Only a change from a known earlier value counts as a tap: 3 to 4 resurfaces the tab,
            // while a first report with no previous value does not.
            if (previous && *previous != next) {
                _state->handleTabResurface();
            }
        });
    // A request made before the page existed is consumed once the page has shown.
    if (container->read(noteOpenRequestProvider)) {
        // The call is queued with the page as its context, so Qt drops it if the page is destroyed
        // first. The provider is read again inside because the listener may have consumed the
        // request in the meantime.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (const auto pending = _context.container->read(noteOpenRequestProvider)) {
                    _state->consumeOpenRequest(*pending);
                }
            },
            Qt::QueuedConnection);
    }
}

void NotesLibraryPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

// Runs on every resize but does work only when the width crosses into another layout class.
// `_layout` starts as `None`, which no width maps to, so the first resize always builds.
void NotesLibraryPage::applyLayout()
{
    const Layout wanted = layoutForWidth(width());
    if (wanted == _layout) {
        return;
    }
    _layout = wanted;
    _autoScroll->stop();
    // The old layout (and its editor column) goes first, so only one column holds the editor.
    delete _body;
    // Everything below pointed into the deleted body, so each pointer must be cleared before
    // anything reads it. A null `_center` is also how `refreshWide` recognises the phone layout,
    // and a null `_rightPanel` forces a new panel. `_hoveredList` is a `QPointer` and clears
    // itself.
    _body = nullptr;
    _leftPanel = nullptr;
    _phone = nullptr;
    _center = nullptr;
    _rightColumn = nullptr;
    _rightPanel = nullptr;
    _rightGeneration = -1;
    if (wanted == Layout::Phone) {
        _phone = new NotesPhoneView(_state.get(), this);
        connect(_phone, &NotesPhoneView::dragFinished, this, &NotesLibraryPage::endDrag);
        _body = _phone;
    } else {
        _body = buildWide(wanted == Layout::Desktop);
    }
    layout()->addWidget(_body);
    // Qt does not show a child at once when it is added to a parent that is already visible, so
    // the new body is shown explicitly.
    _body->show();
    // A change of width emits no `changed`, so the new widgets are filled from the state here.
    refreshWide();
}

// Builds the row shared by tablet and desktop: left panel, divider and centre stack. The desktop
// adds a right column, and its absence on the tablet makes `refreshWide` stop after the centre.
// The caller puts the row into the page's layout and keeps it as `_body`.
QWidget* NotesLibraryPage::buildWide(bool desktop)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _leftPanel = new NotesLeftPanel(_state.get(), row);
    _leftPanel->setFixedWidth(desktop ? kLibraryPageDesktopLeftWidth : kLibraryPageTabletLeftWidth);
    wireLeftPanel(_leftPanel);
    layout->addWidget(_leftPanel);
    layout->addWidget(libraryPageDivider(row));

    _center = new QStackedWidget(row);
    auto* empty = new NotesEmptyState(
        notes_library_style::kIconMenuBook, 64, kLibraryPageEmptyMessage, 14, kLibraryPageNewNote, _center);
    connect(empty, &NotesEmptyState::actionPressed, this, [this] { _state->operations()->quickAdd(std::nullopt); });
    // The empty state must be added first: `refreshWide` relies on index 0 being this page and
    // index 1 the editor column.
    _center->addWidget(empty);
    // The editor column comes with the first note opened (refreshWide).
    layout->addWidget(_center, 1);

    if (desktop) {
        _rightColumn = new QWidget(row);
        auto* rightLayout = new QHBoxLayout(_rightColumn);
        rightLayout->setContentsMargins(0, 0, 0, 0);
        rightLayout->setSpacing(0);
        // The handle goes in before the panel, which `refreshWide` appends later, so it sits on
        // the panel's left edge.
        auto* handle = new NotesResizeHandle(_rightColumn);
        connect(handle, &NotesResizeHandle::dragged, this, &NotesLibraryPage::resizeRightPanel);
        rightLayout->addWidget(handle);
        layout->addWidget(_rightColumn);
    }
    return row;
}

// Connects the left panel's signals to the state or its operations. The lambdas hold raw pointers,
// which is sound because the state owns the operations and the page deletes the panel with its
// body before the state goes.
void NotesLibraryPage::wireLeftPanel(NotesLeftPanel* panel)
{
    NotesLibraryPageState* state = _state.get();
    NotesLibraryOperations* ops = state->operations();
    connect(panel, &NotesLeftPanel::folderTapped, this, [state](qint64 id) {
        state->update([&] {
            // `QSet::remove` returns true when the id was present, so this toggles: with {3}
            // expanded, tapping 3 gives {} and tapping 5 gives {3, 5}. The folder becomes the
            // selected one either way, even when the tap collapses it.
            if (!state->_expandedFolderIds.remove(id)) {
                state->_expandedFolderIds.insert(id);
            }
            state->_selectedFolderId = id;
        });
    });
    connect(panel, &NotesLeftPanel::bookTapped, this, [state](qint64 id) {
        state->update([&] {
            if (!state->_expandedBookIds.remove(id)) {
                state->_expandedBookIds.insert(id);
            }
        });
    });
    connect(
        panel, &NotesLeftPanel::docChosen, this, [state](const QString& id, qint64 articleId, const QString& title) {
            // The signal carries a plain integer, so 0 or a negative id stands for a note without
            // an article and becomes an empty optional.
            state->onSelectDoc(id, articleId > 0 ? std::optional<qint64>(articleId) : std::nullopt, title);
        });
    connect(panel, &NotesLeftPanel::createFolderRequested, this, [ops] { ops->createFolder(std::nullopt); });
    connect(panel, &NotesLeftPanel::addSubFolderRequested, this, [ops](qint64 id) { ops->createFolder(id); });
    connect(panel, &NotesLeftPanel::addFileRequested, this, [ops](qint64 id) { ops->quickAdd(id); });
    connect(panel, &NotesLeftPanel::renameFolderRequested, this, [ops](qint64 id) { ops->renameFolder(id); });
    connect(panel, &NotesLeftPanel::deleteFolderRequested, this, [ops](qint64 id) { ops->onDeleteFolder(id); });
    connect(panel, &NotesLeftPanel::deleteDocRequested, this, [ops](const QString& id) { ops->onDeleteDoc(id); });
    connect(panel, &NotesLeftPanel::deleteBookRequested, this,
        [ops](qint64 id, const QString& title) { ops->onDeleteBook(id, title); });
    connect(panel, &NotesLeftPanel::moveRequested, this,
        [ops](const QString& id, const QString&, qint64 folderId) { ops->onMoveDoc(id, folderId); });
    connect(panel, &NotesLeftPanel::reorderRequested, this,
        [ops](qint64 dragged, qint64 target) { ops->onReorderFolder(dragged, target); });
    connect(panel, &NotesLeftPanel::encryptRequested, this,
        [ops](const QString& id, const QString& title) { ops->showEncryptDialog(id, title); });
    connect(panel, &NotesLeftPanel::decryptRequested, this,
        [ops](const QString& id, const QString& title) { ops->showDecryptDialog(id, title); });
}

// Brings the wide layout in line with the state. It runs on every `changed`, however small the
// change, so it must be repeatable and create widgets only when they are missing or outdated.
void NotesLibraryPage::refreshWide()
{
    if (!_center) {
        return;
    }
    // A count below 2 means only the empty state is there. The column is created once per layout
    // and then reused for later notes; it has to exist before index 1 is selected below.
    if (_state->_selectedDocId && _center->count() < 2) {
        _center->addWidget(new NotesEditorColumn(_state.get(), false, _center));
    }
    _center->setCurrentIndex(_state->_selectedDocId ? 1 : 0);
    if (!_rightColumn) {
        return;
    }
    _rightColumn->setVisible(_state->_showRightPanel);
    // The column also holds the resize handle, so it is set 4 wider than the panel's width: the
    // default 280 gives 284, and a stored 500 is clamped to 420 and gives 424.
    const int width = int(std::clamp(_state->_rightPanelWidth, kLibraryPageRightMin, kLibraryPageRightMax));
    _rightColumn->setFixedWidth(width + 4);
    // A new panel for every panel generation and every other note.
    const int generation = _state->_panelGeneration;
    // The generation alone is not enough: `handleTabResurface` clears the selected note without
    // raising it, and the note comparison catches that. Conversely, choosing the same note again
    // raises the generation and so still gets a new panel.
    const bool sameNote = _rightPanel && _rightPanelDocId == _state->_selectedDocId;
    if (_rightPanel && generation == _rightGeneration && sameNote) {
        return;
    }
    // The panel is deleted at once, not later, so a handler of its own signals must not change the
    // generation or the selected note. The two connected below keep to this: closing only hides
    // the column, and locating a word leaves both values alone.
    delete _rightPanel;
    _rightGeneration = generation;
    _rightPanel
        = new NotesRightPanel(_context, _state->_selectedDocId, _state->_selectedArticleId, std::nullopt, _rightColumn);
    _rightPanel->setObjectName(QStringLiteral("right_") + QString::number(generation));
    _rightPanelDocId = _state->_selectedDocId;
    connect(_rightPanel, &NotesRightPanel::closeRequested, this,
        [this] { _state->update([this] { _state->_showRightPanel = false; }); });
    connect(
        _rightPanel, &NotesRightPanel::locateWordRequested, _state.get(), &NotesLibraryPageState::onPanelLocateWord);
    _rightColumn->layout()->addWidget(_rightPanel);
}

// The handle is on the panel's left edge, so a positive `dx` narrows the panel: 280 with `dx` 30
// becomes 250, and with `dx` -200 it would be 480 and is clamped to 420. The width lives in the
// state, so it outlasts a rebuild of the layout.
void NotesLibraryPage::resizeRightPanel(double dx)
{
    _state->update([&] {
        _state->_rightPanelWidth
            = std::clamp(_state->_rightPanelWidth - dx, kLibraryPageRightMin, kLibraryPageRightMax);
    });
}

// Starts at the deepest child under the point and climbs its parents until it meets a list or the
// page itself. `viewportPosition` is written only when a list is found, so callers must check the
// result before using it.
NotesRowList* NotesLibraryPage::listAt(QPoint position, QPoint* viewportPosition) const
{
    for (QWidget* widget = childAt(position); widget && widget != this; widget = widget->parentWidget()) {
        if (auto* list = qobject_cast<NotesRowList*>(widget)) {
            *viewportPosition = list->viewport()->mapFrom(this, position);
            return list;
        }
    }
    return nullptr;
}

// The common path of enter, move and drop. `accepted` receives the answer of the list under the
// pointer, or false when there is none.
void NotesLibraryPage::trackDrag(QPoint position, const QMimeData* mime, bool drop, bool* accepted)
{
    QPoint inList;
    NotesRowList* list = listAt(position, &inList);
    // The list being left is told before the new one is asked, so two lists never count as hovered
    // at once. A list deleted during the drag reads as null here and is skipped.
    if (_hoveredList && _hoveredList != list) {
        _hoveredList->dragLeft();
    }
    _hoveredList = list;
    // Scrolling applies to the phone layout alone, and a drop must not start it again. The
    // position is converted to global coordinates first.
    if (_phone && !drop) {
        _autoScroll->update(mapToGlobal(position), _phone->scrollTargets());
    }
    if (!list) {
        *accepted = false;
        return;
    }
    *accepted = drop ? list->dropAt(inList, mime) : list->dragOverAt(inList, mime);
}

// Ends a drag from whichever side reports it: leaving the page, dropping, or the phone view's
// `dragFinished`. Calling it twice does no harm, since the second call finds no hovered list.
void NotesLibraryPage::endDrag()
{
    _autoScroll->stop();
    if (_hoveredList) {
        _hoveredList->dragLeft();
    }
    _hoveredList = nullptr;
}

void NotesLibraryPage::dragEnterEvent(QDragEnterEvent* event)
{
    if (!NotesRowList::carriesNotesDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // Entering is always welcome, so the page keeps hearing the moves (and scrolling) everywhere.
    event->acceptProposedAction();
    // The row's answer is deliberately not used on entry; it decides only the moves and the drop.
    bool accepted = false;
    trackDrag(event->position().toPoint(), event->mimeData(), false, &accepted);
}

void NotesLibraryPage::dragMoveEvent(QDragMoveEvent* event)
{
    bool accepted = false;
    trackDrag(event->position().toPoint(), event->mimeData(), false, &accepted);
    if (accepted) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void NotesLibraryPage::dragLeaveEvent(QDragLeaveEvent*)
{
    endDrag();
}

void NotesLibraryPage::dropEvent(QDropEvent* event)
{
    bool accepted = false;
    trackDrag(event->position().toPoint(), event->mimeData(), true, &accepted);
    // Qt sends no leave event after a drop, so the cleanup happens here, after `trackDrag` has
    // delivered the drop to the list.
    endDrag();
    if (accepted) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

} // namespace kestrine
