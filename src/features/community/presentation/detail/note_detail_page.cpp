/*
 * Shows one note as a spinner, a failure message or a body laid out for the window's width. The
 * page owns the note's state and the comments' state, and both outlive the body, which is deleted
 * and built anew after each loaded note and each change of layout. What must survive that, such as
 * the chosen tab or the draft, therefore lives in the page or in those states and not in the
 * widgets. noteChanged leads to refresh(), which picks the view; reloaded makes the comments load
 * again for the note's current account.
 */
#include "features/community/presentation/detail/note_detail_page.h"

#include "core/design_system/tokens/app_colors.h"
#include "features/community/presentation/detail/note_comments_column.h"
#include "features/community/presentation/detail/note_comments_state.h"
#include "features/community/presentation/detail/note_content_area.h"
#include "features/community/presentation/detail/note_detail_sections.h"
#include "features/community/presentation/detail/note_detail_state.h"
#include "features/community/presentation/detail/note_detail_widgets.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kNoteDetailLoadFailed = QStringLiteral("加载失败：");
const QString kNoteDetailContentTab = QStringLiteral("内容");
const QString kNoteDetailCommentsTab = QStringLiteral("评论");

// The first width serves both side columns of the three-column layout, the second the heading list
// of the two-column one.
constexpr int kNoteDetailSidebarWidth = 240;
constexpr int kNoteDetailHeadingWidth = 200;

// Wraps content in a frameless area that scrolls only vertically. It takes content over by giving
// it a new parent, so callers may pass a widget that has none.
QScrollArea* noteDetailScroll(QWidget* content, QWidget* parent, int inset = 0)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the width of the area, which is why the horizontal scroll bar can be off.
    // The stretch below keeps short content at the top.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* holder = new QWidget(scroll);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(0);
    content->setParent(holder);
    column->addWidget(content);
    column->addStretch(1);
    holder->setAutoFillBackground(false);
    scroll->setWidget(holder);
    return scroll;
}

} // namespace

NoteDetailPage::NoteDetailPage(PageContext context, qint64 noteId, int initialTab, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _tab(std::clamp(initialTab, 0, 1))
{
    setObjectName(QStringLiteral("noteDetailPage"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The
    // selector names the page's id, so the colour is not applied to the children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#noteDetailPage { background: %1; }")
                      .arg(AppColors::color(AppColors::kPageBackground).name()));
    // Has to come before the comments' state, which is given the account from it. Both are
    // children of the page and go with it.
    _state = new NoteDetailState(context, noteId, this);
    _comments = new NoteCommentsState(context, noteId, _state->account(), this);
    _stack = new QStackedLayout(this);
    _loading = new QWidget(this);
    auto* spinnerBox = new QVBoxLayout(_loading);
    spinnerBox->addWidget(
        new BusySpinner(32, 3, AppColors::color(ColorScheme::light().primary), _loading), 0, Qt::AlignCenter);
    // The first widget added to a stacked layout becomes the current one, so the spinner shows
    // until refresh() chooses another.
    _stack->addWidget(_loading);
    _failure = styledLabel(QString(), AppTypography::Role::BodyLarge, ColorScheme::light().error, this);
    _failure->setObjectName(QStringLiteral("noteLoadFailure"));
    _failure->setWordWrap(true);
    _failure->setAlignment(Qt::AlignCenter);
    // A failed load replaces only the body: the way back stays above it.
    _failureBox = new QWidget(this);
    auto* failureColumn = new QVBoxLayout(_failureBox);
    failureColumn->setContentsMargins(16, 8, 16, 24);
    auto* backRow = new QHBoxLayout();
    // The sections object is a temporary used only to build the link; the widget it returns
    // belongs to _failureBox.
    backRow->addWidget(NoteDetailSections { _state, _comments }.backLink(_failureBox));
    backRow->addStretch(1);
    failureColumn->addLayout(backRow);
    // Across the full width, so that a wrapped sentence takes the height it needs.
    failureColumn->addStretch(1);
    failureColumn->addWidget(_failure);
    failureColumn->addStretch(1);
    _stack->addWidget(_failureBox);
    _bodyHost = new QWidget(this);
    auto* hostColumn = new QVBoxLayout(_bodyHost);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_bodyHost);
    // Both connections are made before the reload below, so that a signal sent during that call is
    // not missed.
    connect(_state, &NoteDetailState::noteChanged, this, &NoteDetailPage::refresh);
    // The comments' state does not load on construction, and the page asks for comments only here.
    // The account is read when the signal arrives, so it is the one held then.
    connect(_state, &NoteDetailState::reloaded, _comments, [this] { _comments->reloadFor(_state->account()); });
    _state->reload();
}

NoteDetailPage::~NoteDetailPage() = default;

QString NoteDetailPage::bodyState() const
{
    switch (_state->load()) {
    case NoteDetailState::Load::Loading:
        return QStringLiteral("loading");
    case NoteDetailState::Load::Failed:
        return QStringLiteral("failed");
    case NoteDetailState::Load::Loaded:
        break;
    }
    return QStringLiteral("note");
}

NoteDetailLayout NoteDetailPage::wantedLayout() const
{
    // The window's width, not the page's: the page fills the window whatever layout shows.
    return noteDetailLayoutFor(window() ? window()->width() : width());
}

void NoteDetailPage::refresh()
{
    // Loading and failure leave the old body in place behind the other view. It is replaced only
    // once a note has loaded.
    switch (_state->load()) {
    case NoteDetailState::Load::Loading:
        _stack->setCurrentWidget(_loading);
        return;
    case NoteDetailState::Load::Failed:
        _failure->setText(kNoteDetailLoadFailed + _state->loadError());
        _stack->setCurrentWidget(_failureBox);
        return;
    case NoteDetailState::Load::Loaded:
        break;
    }
    // Built before the stack switches to it, so that the previous body does not come into view.
    rebuildBody();
    _stack->setCurrentWidget(_bodyHost);
}

void NoteDetailPage::rebuildBody()
{
    // Deleted at once together with its children, which also takes it out of the host's layout. On
    // the first call the pointer is null, and deleting that does nothing.
    delete _body;
    _body = nullptr;
    // The tab bar was a child of the deleted body. Only buildNarrow sets it again, so it is null
    // in the wide layouts.
    _tabBar = nullptr;
    const NoteDetailLayout layout = wantedLayout();
    switch (layout) {
    case NoteDetailLayout::ThreeColumns:
        _body = buildThreeColumns();
        break;
    case NoteDetailLayout::TwoColumns:
        _body = buildTwoColumns();
        break;
    case NoteDetailLayout::Narrow:
        _body = buildNarrow();
        break;
    }
    // Remembered so that the resize and show handlers can tell whether the wanted layout differs
    // from the one built.
    _shown = layout;
    _bodyHost->layout()->addWidget(_body);
}

void NoteDetailPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // _shown is empty until the first body exists. Comparing layouts rather than widths means that
    // dragging the window within one layout rebuilds nothing and keeps the scroll position.
    if (_shown && _state->load() == NoteDetailState::Load::Loaded && wantedLayout() != *_shown) {
        rebuildBody();
    }
}

void NoteDetailPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The same check as on resize, for a page whose window was not yet known, or had another
    // width, when the body was built.
    if (_shown && _state->load() == NoteDetailState::Load::Loaded && wantedLayout() != *_shown) {
        rebuildBody();
    }
}

// Returns the scroll area without a parent; buildColumns, which calls it, has to adopt it. The
// back link and the cards scroll together as one column.
QWidget* NoteDetailPage::buildCenter()
{
    const NoteDetailSections sections { _state, _comments };
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    QWidget* back = sections.backLink(column);
    back->setContentsMargins(16, 0, 16, 0);
    auto* backRow = new QHBoxLayout();
    backRow->setContentsMargins(16, 0, 16, 8);
    backRow->addWidget(back);
    backRow->addStretch(1);
    layout->addLayout(backRow);
    layout->addWidget(sections.cover(column));
    layout->addWidget(sections.infoCard(column));
    layout->addWidget(sections.contentCard(column));
    layout->addWidget(sections.commentsCard(column));
    QScrollArea* scroll = noteDetailScroll(column, nullptr);
    scroll->setObjectName(QStringLiteral("noteCenter"));
    return scroll;
}

// Columns appear in the order they are added: left, centre, right. A null left or right simply
// leaves that side out.
QWidget* NoteDetailPage::buildColumns(QWidget* left, int leftWidth, QWidget* right, const QString& name)
{
    auto* body = new QWidget(_bodyHost);
    body->setObjectName(name);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A side column scrolls on its own, inset by 12.
    auto side = [body, row](QWidget* content, int width) {
        QScrollArea* column = noteDetailScroll(content, body, 12);
        // Fixed, so the centre takes all that remains: of 1200, two sides of 240 leave it 720.
        // Inside a side of 240 the inset leaves the content 216, less a vertical scroll bar if one
        // takes up space.
        column->setFixedWidth(width);
        row->addWidget(column);
        return column;
    };
    if (left) {
        side(left, leftWidth)->setObjectName(QStringLiteral("noteLeftColumn"));
    }
    QWidget* center = buildCenter();
    center->setParent(body);
    row->addWidget(center, 1);
    if (right) {
        side(right, kNoteDetailSidebarWidth)->setObjectName(QStringLiteral("noteRightColumn"));
    }
    return body;
}

QWidget* NoteDetailPage::buildThreeColumns()
{
    const NoteDetailSections sections { _state, _comments };
    // The sidebars are made without a parent because noteDetailScroll gives them one.
    return buildColumns(sections.leftSidebar(nullptr), kNoteDetailSidebarWidth, sections.rightSidebar(nullptr),
        QStringLiteral("noteThreeColumns"));
}

QWidget* NoteDetailPage::buildTwoColumns()
{
    const NoteDetailSections sections { _state, _comments };
    // The heading list stands on the left and nothing on the right: of 1000, the centre gets 800.
    return buildColumns(
        sections.headingNav(nullptr), kNoteDetailHeadingWidth, nullptr, QStringLiteral("noteTwoColumns"));
}

QWidget* NoteDetailPage::buildNarrow()
{
    const NoteDetailSections sections { _state, _comments };
    auto* body = new QWidget(_bodyHost);
    body->setObjectName(QStringLiteral("noteNarrow"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header and the tab bar are outside the scroll areas, so they stay in place while a page
    // scrolls.
    column->addWidget(sections.header(body));
    _tabBar = new QTabBar(body);
    _tabBar->setObjectName(QStringLiteral("noteTabs"));
    _tabBar->addTab(kNoteDetailContentTab);
    _tabBar->addTab(kNoteDetailCommentsTab);
    _tabBar->setExpanding(true);
    _tabBar->setDrawBase(false);
    column->addWidget(_tabBar);
    auto* pages = new QStackedWidget(body);
    auto* content = new QWidget();
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(16, 12, 16, 16);
    contentColumn->addWidget(new NoteContentArea(_state, content));
    // The pages must be added in the order of the tabs, since the tab's index is used directly as
    // the page's. Each has its own scroll area and so its own position.
    pages->addWidget(noteDetailScroll(content, pages));
    pages->addWidget(noteDetailScroll(new NoteCommentsColumn(_comments, _state), pages));
    column->addWidget(pages, 1);
    // Set on both by hand, because the two are not connected yet. _tab also keeps its value
    // through the wide layouts, so coming back to the narrow one opens the same tab.
    _tabBar->setCurrentIndex(_tab);
    pages->setCurrentIndex(_tab);
    // Connected last on purpose: a QTabBar emits currentChanged(0) when its first tab is added,
    // which would overwrite a remembered _tab of 1. With pages as the context, the connection ends
    // when the body is deleted.
    connect(_tabBar, &QTabBar::currentChanged, pages, [this, pages](int index) {
        _tab = index;
        pages->setCurrentIndex(index);
    });
    return body;
}

} // namespace kestrine
