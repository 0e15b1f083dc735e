/*
 * Builds a note's discussion column: a header with the sort switch, the list of comments and the
 * input area. The data lives in NoteCommentsState: clicks and typing are passed to it, and its
 * signals call the refresh methods, which bring the widgets up to date. The list is thrown away
 * and rebuilt on each change, while the input area is built once, so text and cursor survive a
 * reload. Whether there is an input field at all is decided on construction, by whether the user
 * is signed in.
 */
#include "features/community/presentation/detail/note_comments_column.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "core/text/text_util.h"
#include "features/community/presentation/detail/comment_card.h"
#include "features/community/presentation/detail/note_comments_state.h"
#include "features/community/presentation/detail/note_detail_state.h"
#include "features/community/presentation/detail/note_detail_widgets.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/long_run_wrap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace kestrine {

namespace {

namespace w = note_detail_widgets;

const QString kCommentsTitle = QStringLiteral("讨论区");
const QString kCommentsCount = QStringLiteral("(%1条)");
const QString kCommentsLatest = QStringLiteral("最新");
const QString kCommentsHot = QStringLiteral("最热");
const QString kCommentsFailed = QStringLiteral("评论加载失败：");
const QString kCommentsEmpty = QStringLiteral("暂无讨论，快来发表第一条评论");
const QString kCommentsSignIn = QStringLiteral("请先登录后参与讨论");
const QString kCommentsHint = QStringLiteral("写下你的想法...");
const QString kCommentsReplyHint = QStringLiteral("回复 @%1...");
const QString kCommentsQuoting = QStringLiteral("引用 @%1");
const QString kCommentsReplying = QStringLiteral("回复 @%1");
const QString kCommentsSend = QStringLiteral("发布");

} // namespace

NoteCommentsColumn::NoteCommentsColumn(NoteCommentsState* comments, NoteDetailState* detail, QWidget* parent)
    : QWidget(parent)
    , _comments(comments)
    , _detail(detail)
{
    setObjectName(QStringLiteral("noteCommentsColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    column->addWidget(setupHeader());
    column->addWidget(w::divider(this));
    _list = new QWidget(this);
    _listColumn = new QVBoxLayout(_list);
    _listColumn->setContentsMargins(0, 0, 0, 0);
    _listColumn->setSpacing(0);
    column->addWidget(_list);
    column->addWidget(setupInput());
    // One signal drives both the list and the sort switch, so the highlighted order changes along
    // with the posts.
    connect(_comments, &NoteCommentsState::postsChanged, this, &NoteCommentsColumn::refreshList);
    connect(_comments, &NoteCommentsState::postsChanged, this, &NoteCommentsColumn::refreshSort);
    // Membership is part of what each card is given about the viewer, so a change needs new cards.
    connect(_detail, &NoteDetailState::membershipChanged, this, &NoteCommentsColumn::refreshList);
    connect(_comments, &NoteCommentsState::replyTargetChanged, this, &NoteCommentsColumn::refreshTarget);
    connect(_comments, &NoteCommentsState::busyChanged, this, &NoteCommentsColumn::refreshInput);
    // The signals report later changes only, so the present state is drawn once by hand. The send
    // button isn't in this group because setupInput() has already set it.
    refreshList();
    refreshSort();
    refreshTarget();
}

QWidget* NoteCommentsColumn::setupHeader()
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(w::icon(w::kIconComment, 18, scheme.onSurfaceVariant, header));
    QLabel* title = w::label(kCommentsTitle, AppTypography::Role::TitleSmall, scheme.onSurface, header);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    row->addWidget(title);
    // The number comes from the note, not from the loaded page, so it shows while the comments are
    // still loading. A count of 12 gives "(12条)".
    _count = w::label(kCommentsCount.arg(_detail->note().postCount), AppTypography::Role::LabelMedium,
        scheme.onSurfaceVariant, header);
    _count->setObjectName(QStringLiteral("commentsCount"));
    row->addWidget(_count);
    row->addStretch(1);
    auto* toggle = new QWidget(header);
    toggle->setObjectName(QStringLiteral("commentsSort"));
    toggle->setAttribute(Qt::WA_StyledBackground);
    toggle->setStyleSheet(QStringLiteral("QWidget#commentsSort { background: %1; border-radius: 8px; }")
                              .arg(AppColors::color(scheme.surfaceContainerHigh).name()));
    auto* segments = new QHBoxLayout(toggle);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(2);
    _latest = new QPushButton(kCommentsLatest, toggle);
    _hot = new QPushButton(kCommentsHot, toggle);
    for (QPushButton* segment : { _latest, _hot }) {
        segment->setCursor(Qt::PointingHandCursor);
        segment->setFlat(true);
        segments->addWidget(segment);
    }
    // A click only asks the state for another order. The highlight isn't touched here; it moves in
    // refreshSort() once the state reports the posts as changed.
    connect(_latest, &QPushButton::clicked, _comments, [this] { _comments->setSort(NoteCommentsState::kLatest); });
    connect(_hot, &QPushButton::clicked, _comments, [this] { _comments->setSort(NoteCommentsState::kHot); });
    row->addWidget(toggle);
    return header;
}

void NoteCommentsColumn::refreshSort()
{
    const ColorScheme& scheme = ColorScheme::light();
    for (QPushButton* segment : { _latest, _hot }) {
        // True for the one segment that matches the order. With kLatest, _latest compares false
        // with false and is current, while _hot compares true with false and isn't. Any order
        // other than kHot highlights _latest.
        const bool current = (segment == _hot) == (_comments->sort() == NoteCommentsState::kHot);
        QFont font = AppTypography::font(AppTypography::Role::LabelMedium);
        font.setBold(current);
        segment->setFont(font);
        segment->setStyleSheet(current
                ? QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px; padding: 3px 12px; }")
                      .arg(AppColors::color(scheme.surface).name(), AppColors::color(scheme.onSurface).name())
                : QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 3px 12px; }")
                      .arg(AppColors::color(scheme.onSurfaceVariant).name()));
    }
}

// Rebuilds the list from the state's load status: a spinner, an error, a notice for no comments,
// or the cards. _listState records which of the four shows.
void NoteCommentsColumn::refreshList()
{
    const ColorScheme& scheme = ColorScheme::light();
    // takeAt() hands the layout item to the caller, and deleting the item leaves its widget alive,
    // so both are deleted.
    while (QLayoutItem* item = _listColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointers refer to widgets that were just deleted, so they are reset before any branch
    // can return early.
    _cards.clear();
    _message = nullptr;
    switch (_comments->load()) {
    case NoteCommentsState::Load::Loading: {
        _listState = QStringLiteral("loading");
        auto* spinner = new BusySpinner(24, 2.5, AppColors::color(scheme.primary), _list);
        spinner->setFixedSize(28, 28);
        _listColumn->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    // The state's own error text follows the fixed prefix.
    case NoteCommentsState::Load::Failed:
        _listState = QStringLiteral("failed");
        _message = w::label(
            kCommentsFailed + _comments->loadError(), AppTypography::Role::BodyMedium, scheme.error, _list, true);
        _listColumn->addWidget(_message);
        return;
    case NoteCommentsState::Load::Loaded:
        break;
    }
    // Reached only after a successful load, so an empty page means there are no comments to show,
    // not that they are still on their way.
    if (_comments->page().items.empty()) {
        _listState = QStringLiteral("empty");
        auto* box = new QWidget(_list);
        auto* empty = new QVBoxLayout(box);
        empty->setContentsMargins(0, 16, 0, 16);
        empty->addWidget(w::icon(w::kIconComment, 32, scheme.outlineVariant, box), 0, Qt::AlignHCenter);
        _message = w::label(kCommentsEmpty, AppTypography::Role::BodyMedium, scheme.outline, box);
        empty->addWidget(_message, 0, Qt::AlignHCenter);
        _listColumn->addWidget(box);
        return;
    }
    _listState = QStringLiteral("comments");
    ProviderContainer* container = _detail->container();
    // Built once for the whole list, so all cards share the same user, membership and moment. The
    // time comes from the container's clock, or from the system clock when there is no container.
    const CommentViewer viewer { _detail->currentUserId(), _detail->isMember(),
        container ? container->read(clockProvider)->now() : QDateTime::currentDateTime() };
    for (const DiscussPost& post : _comments->page().items) {
        // A divider goes before each card but the first, so three cards get two dividers and none
        // hangs at either end.
        if (!_cards.empty()) {
            _listColumn->addWidget(w::divider(_list));
        }
        auto* card = new CommentCard(post, _detail->note(), false, viewer, _comments, container, _list);
        _listColumn->addWidget(card);
        _cards.push_back(card);
    }
}

// Builds the input area, or just a sign-in notice for a user who isn't signed in. In that case
// _targetBar and _send are never created, which is why refreshTarget() and refreshInput() test
// them before they touch the input field.
QWidget* NoteCommentsColumn::setupInput()
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    if (!_detail->account().isSignedIn()) {
        column->addWidget(w::label(kCommentsSignIn, AppTypography::Role::BodyMedium, scheme.outline, area));
        return area;
    }
    _targetBar = new QWidget(area);
    auto* bar = new QHBoxLayout(_targetBar);
    bar->setContentsMargins(8, 2, 2, 2);
    _targetLabel = w::label(QString(), AppTypography::Role::LabelMedium, scheme.primary, _targetBar);
    _targetLabel->setObjectName(QStringLiteral("replyTarget"));
    bar->addWidget(_targetLabel, 1);
    _clearTarget = new QPushButton(_targetBar);
    _clearTarget->setFlat(true);
    _clearTarget->setIcon(
        MaterialIcons::icon({ w::kIconClose, IconStyle::Filled }, AppColors::color(AppColors::kIcon)));
    _clearTarget->setCursor(Qt::PointingHandCursor);
    // Clearing the field fires textChanged at once, so the stored draft is already empty when the
    // reply target is dropped.
    connect(_clearTarget, &QPushButton::clicked, this, [this] {
        _input->clear();
        _comments->clearReply();
    });
    bar->addWidget(_clearTarget);
    column->addWidget(_targetBar);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    _input = new QPlainTextEdit(area);
    breakLongRunsAnywhere(_input);
    _input->setObjectName(QStringLiteral("replyInput"));
    _input->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    // Tab moves on to the next control instead of inserting a tab character.
    _input->setTabChangesFocus(true);
    _input->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The draft is restored before textChanged is connected, so filling the field doesn't write
    // the same text back to the state. The cursor then goes to the end, where typing continues.
    _input->setPlainText(_comments->draft());
    _input->moveCursor(QTextCursor::End);
    // Each edit runs three steps, in the order of these connections: the draft is stored, the send
    // button is updated and the height is fitted.
    connect(_input, &QPlainTextEdit::textChanged, this, [this] { _comments->setDraft(_input->toPlainText()); });
    connect(_input, &QPlainTextEdit::textChanged, this, &NoteCommentsColumn::refreshInput);
    connect(_input, &QPlainTextEdit::textChanged, this, &NoteCommentsColumn::fitInput);
    row->addWidget(_input, 1);
    _send = new QPushButton(kCommentsSend, area);
    _send->setObjectName(QStringLiteral("replySend"));
    setButtonVariant(_send, ButtonVariant::Filled);
    // The field isn't emptied here. The text stays until the state emits submitted, so it isn't
    // lost if sending doesn't get that far.
    connect(_send, &QPushButton::clicked, this, [this] { _comments->submit(_input->toPlainText()); });
    row->addWidget(_send, 0, Qt::AlignBottom);
    column->addLayout(row);
    // Clearing the field goes through textChanged as well, so the draft is emptied, the send
    // button disabled and the field shrunk to one line without further code.
    connect(_comments, &NoteCommentsState::submitted, _input, &QPlainTextEdit::clear);
    connect(_comments, &NoteCommentsState::focusRequested, _input, [this] { _input->setFocus(Qt::OtherFocusReason); });
    // The restored draft was set before the connections existed, so height and button are brought
    // up to date once by hand. Both the field and the button must exist by now.
    fitInput();
    refreshInput();
    return area;
}

void NoteCommentsColumn::fitInput()
{
    // One to three lines, growing with the text.
    const int lineHeight = _input->fontMetrics().lineSpacing();
    // For a QPlainTextEdit the document's height is counted in lines, not pixels, and wrapped
    // lines count too.
    const int rows = int(_input->document()->size().height());
    const int lines = std::clamp(rows, 1, 3);
    // Up to three rows everything fits and the scroll bar stays away, which also leaves the text
    // its full width; from the fourth row on it may appear.
    _input->setVerticalScrollBarPolicy(rows > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Two rows with a line spacing of 20, a document margin of 4, a frame of 1 and contents
    // margins of 1 at top and bottom give 40 + 8 + 2 + 2 + 8 = 60 pixels. Five rows are as tall as
    // three.
    _input->setFixedHeight(lines * lineHeight + 2 * int(_input->document()->documentMargin()) + 2 * _input->frameWidth()
        + _input->contentsMargins().top() + _input->contentsMargins().bottom() + 8);
}

void NoteCommentsColumn::refreshInput()
{
    if (_send) {
        // Text made only of blanks can't be sent, and neither can a second comment while one is
        // being submitted. This runs on each edit and on busyChanged, so both conditions stay
        // current.
        _send->setEnabled(!text::trim(_input->toPlainText()).isEmpty() && !_comments->submitting());
    }
}

// Shows whom the next comment answers. Only the bar and the placeholder change; text already typed
// is left alone.
void NoteCommentsColumn::refreshTarget()
{
    if (!_targetBar) {
        return;
    }
    const auto& target = _comments->replyTarget();
    _targetBar->setVisible(target.has_value());
    if (target) {
        // Quoting and replying differ in the bar's wording; the placeholder is the same for both.
        // For a user named A the bar reads "引用 @A" when quoting and "回复 @A" otherwise.
        _targetLabel->setText((target->quote ? kCommentsQuoting : kCommentsReplying).arg(target->userName));
        _input->setPlaceholderText(kCommentsReplyHint.arg(target->userName));
    } else {
        // Without a target the general hint returns, so the last user's name doesn't linger in the
        // field.
        _input->setPlaceholderText(kCommentsHint);
    }
}

} // namespace kestrine
