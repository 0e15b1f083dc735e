/*
 * Lays out one comment and its replies as widgets, all in the constructor; afterwards the card
 * only answers questions about what it shows. The viewer decides which action chips exist, and a
 * chip's click goes straight to the shared NoteCommentsState with the post or its id. A top-level
 * card builds one nested card for each reply, handing down the same note, viewer, state and
 * container. The card has no way to update its content, so a changed comment needs a new card.
 */
#include "features/community/presentation/detail/comment_card.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "features/community/domain/note_detail_rules.h"
#include "features/community/presentation/detail/note_comments_state.h"
#include "features/community/presentation/detail/note_detail_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

namespace w = note_detail_widgets;

const QString kCommentAnonymous = QStringLiteral("匿名");
const QString kCommentReply = QStringLiteral("回复");
const QString kCommentQuote = QStringLiteral("引用");
const QString kCommentDelete = QStringLiteral("删除");
const QString kCommentReport = QStringLiteral("举报");
const QString kCommentQuotePrefix = QStringLiteral("回复 ");
const QString kCommentQuoteColon = QStringLiteral("：");

constexpr char16_t kCommentReplyIcon = 0xe15e; // reply
constexpr char16_t kCommentQuoteIcon = 0xe244; // format_quote
constexpr char16_t kCommentDeleteIcon = 0xe872; // delete
constexpr char16_t kCommentReportIcon = 0xe153; // flag

} // namespace

// The post is moved into _post first, so the body must read _post and not the emptied parameter. A
// top-level card and a reply differ in object name, background, margins, avatar size, floor text,
// quote box and nested replies, all chosen by `reply`.
CommentCard::CommentCard(DiscussPost post, const DiscussNote& note, bool reply, const CommentViewer& viewer,
    NoteCommentsState* state, ProviderContainer* container, QWidget* parent)
    : QWidget(parent)
    , _post(std::move(post))
    , _reply(reply)
{
    setObjectName(reply ? QStringLiteral("replyCard") : QStringLiteral("commentCard"));
    const ColorScheme& scheme = ColorScheme::light();
    if (reply) {
        // A plain QWidget subclass paints no stylesheet background without this attribute. The
        // selector names replyCard so that the ground and top border do not spread to the labels
        // and chips inside.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QWidget#replyCard { background: %1; border-top: 1px solid %2; }")
                          .arg(AppColors::color(scheme.surfaceContainerLow).name(),
                              AppColors::color(scheme.outlineVariant).name()));
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(reply ? 12 : 0, 8, reply ? 8 : 0, 6);
    outer->setSpacing(4);
    auto* top = new QHBoxLayout();
    top->setSpacing(10);
    top->addWidget(w::avatar(_post.userAvatar, reply ? 24 : 32, container, this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);

    const QString name = _post.userName.isEmpty() ? kCommentAnonymous : _post.userName;
    const QString floor = reply ? replyFloorText(_post) : QStringLiteral("#%1").arg(_post.floorNumber);
    QStringList head { name, floor };
    // The age is measured against viewer.now, which the replies receive too, so the whole thread
    // is dated from the same moment.
    const QString age = commentTimeText(_post.createdTime, viewer.now);
    // An empty age is left out of the list, or the joined line would end in the two-space
    // separator. With an age the line reads like "name  #3  age".
    if (!age.isEmpty()) {
        head << age;
    }
    _head = w::label(head.join(QStringLiteral("  ")), AppTypography::Role::LabelMedium, scheme.onSurfaceVariant, this);
    _head->setObjectName(QStringLiteral("commentHead"));
    column->addWidget(_head);

    // Replies show no quote, and neither does a comment without quoted text; _quote then stays
    // null, so callers of quoteBox() must allow for that. Otherwise the box reads like "回复
    // Ann：text".
    if (!reply && !_post.quoteContent.isEmpty()) {
        _quote = w::label(kCommentQuotePrefix + _post.quoteUserName + kCommentQuoteColon + _post.quoteContent,
            AppTypography::Role::BodySmall, scheme.onSurfaceVariant, this, true);
        _quote->setObjectName(QStringLiteral("commentQuote"));
        _quote->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 6px 8px;")
                                  .arg(AppColors::color(scheme.surfaceContainerHigh).name()));
        column->addWidget(_quote);
    }
    QLabel* text = w::label(_post.content, AppTypography::Role::BodyMedium, scheme.onSurface, this, true);
    text->setObjectName(QStringLiteral("commentText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(2);
    const qint64 id = _post.id;
    // A count below 1 gives an empty label and so a bare icon. A liked post with 12 likes shows a
    // filled icon and "12" in the primary colour; one not liked is outlined and passes 0, the
    // default colour.
    _like = addChip(w::kIconThumbUp, _post.liked, _post.likeCount >= 1 ? QString::number(_post.likeCount) : QString(),
        _post.liked ? scheme.primary : 0, this);
    _like->setObjectName(QStringLiteral("likeChip"));
    // Other viewers still see the chip and its count, but a click is connected to nothing.
    if (viewer.member) {
        connect(_like, &QToolButton::clicked, state, [state, id] { state->like(id); });
    }
    actions->addWidget(_like);
    // Chips made here go into _actions, where action() looks them up; the like chip is made
    // outside it and is not found there. With `state` as the context object, the connection ends
    // when the state is destroyed.
    auto addAction = [&](char16_t glyph, const QString& label, QRgb color, auto run) {
        QToolButton* chip = addChip(glyph, true, label, color, this);
        connect(chip, &QToolButton::clicked, state, run);
        actions->addWidget(chip);
        _actions.push_back(chip);
    };
    // Capturing this reference by value copies the whole post into the lambda, whereas naming
    // _post there would capture the card's `this`. The reply and quote handlers thus hold their
    // own post.
    const DiscussPost& self = _post;
    if (viewer.member) {
        addAction(kCommentReplyIcon, kCommentReply, 0, [state, self] { state->startReply(self); });
        if (!reply) {
            addAction(kCommentQuoteIcon, kCommentQuote, 0, [state, self] { state->startQuote(self); });
        }
    }
    // Not tied to viewer.member: canDeleteComment() alone decides, from the post, the note and the
    // viewer's id. It stands between the member blocks to keep the chip order reply, quote,
    // delete, report.
    if (canDeleteComment(_post, note, viewer.userId)) {
        addAction(kCommentDeleteIcon, kCommentDelete, scheme.error, [state, id] { state->confirmDelete(id); });
    }
    if (viewer.member) {
        addAction(kCommentReportIcon, kCommentReport, 0, [state, id] { state->report(id); });
    }
    actions->addStretch(1);
    column->addLayout(actions);
    top->addLayout(column, 1);
    outer->addLayout(top);

    if (!reply) {
        for (const DiscussPost& sub : _post.subPosts) {
            // Passing true stops the nesting after one level, as a reply card skips this loop even
            // if its post has subPosts.
            auto* card = new CommentCard(sub, note, true, viewer, state, container, this);
            // The indent is the avatar size of 32 plus the spacing of 10 used above, so replies
            // are set in to the parent's text column.
            card->setContentsMargins(42, 0, 0, 0);
            outer->addWidget(card);
            _replies.push_back(card);
        }
    }
}

// Compares the exact visible text, so changing a label constant also changes what callers must
// pass. On a reply card "引用" gives null, since that chip is made for top-level comments only.
QToolButton* CommentCard::action(const QString& label) const
{
    for (QToolButton* chip : _actions) {
        if (chip->text() == label) {
            return chip;
        }
    }
    return nullptr;
}

QToolButton* CommentCard::addChip(char16_t glyph, bool filled, const QString& label, QRgb color, QWidget* parent)
{
    // A colour of 0 means "use the default icon colour", so fully transparent black cannot be
    // asked for.
    const QColor shown = AppColors::color(color ? color : AppColors::kIcon);
    auto* chip = new QToolButton(parent);
    chip->setAutoRaise(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setIcon(MaterialIcons::icon({ glyph, filled ? IconStyle::Filled : IconStyle::Outlined }, shown));
    chip->setIconSize(QSize(16, 16));
    chip->setText(label);
    // Without a label the chip is set to icon only, so no room is kept for text beside the icon.
    chip->setToolButtonStyle(label.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    chip->setFont(AppTypography::font(AppTypography::Role::LabelSmall));
    chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 2px 4px; }").arg(shown.name()));
    return chip;
}

} // namespace kestrine
