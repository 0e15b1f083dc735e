/*
 * Shows one note of the feed as a card: cover, line of facts, title, description, action row and
 * age. The content is built once in the constructor from the card's own note; afterwards only the
 * import button changes, following the import provider through a subscription. A click on the card
 * pushes the note's page, and the comment button pushes the same page with comments asked for. An
 * import runs as a coroutine that may outlast the card, so its outcome is reported only if the
 * card still exists and is visible. The context's container, navigator and overlays may each be
 * absent, and the display falls back accordingly.
 */
#include "features/community/presentation/feed_note_card.h"

#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/config/service_image_url.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/network/http_exception.h"
#include "core/providers/clock_provider.h"
#include "core/text/text_util.h"
#include "features/community/community_providers.h"
#include "features/community/domain/community_time.h"
#include "features/community/presentation/community_style.h"
#include "features/community/presentation/feed_import_button.h"
#include "features/community/presentation/feed_note_import.h"
#include "shared/images/image_providers.h"
#include "shared/images/network_image_view.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kFeedCardPackage = QStringLiteral("合集");
const QString kFeedCardWords = QStringLiteral("约%1词");
const QString kFeedCardMinutes = QStringLiteral("%1分钟阅读");
const QString kFeedCardFree = QStringLiteral("免费");
const QString kFeedCardAnonymous = QStringLiteral("匿名");
const QString kFeedCardFavourite = QStringLiteral("收藏");
const QString kFeedCardFavouriteSoon = QStringLiteral("收藏功能接入中");
const QString kFeedCardComment = QStringLiteral("评论");
const QString kFeedCardLocked = QStringLiteral("请先购买该笔记后再添加到我的笔记库");
const QString kFeedCardImported = QStringLiteral("已导入笔记中心");
const QString kFeedCardUnfinished = QStringLiteral("导入未完成：");
const QString kFeedCardPartlyFailed = QStringLiteral("部分内容导入失败，请稍后重试");

constexpr char16_t kFeedCardArticleIcon = icons::kArticle;
constexpr char16_t kFeedCardPersonIcon = icons::kPerson;
constexpr char16_t kFeedCardStarIcon = icons::kStarBorder;
constexpr char16_t kFeedCardCommentIcon = icons::kComment;

// Shorthand for turning a scheme's packed colour into the QColor that palettes, icons and
// placeholders take.
QColor feedCardColor(QRgb rgba)
{
    return AppColors::color(rgba);
}

// Makes a flat icon button whose frame shows only under the pointer. The tooltip is the only text
// that tells what it does, and the caller connects the click.
QToolButton* feedCardIconAction(char16_t glyph, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(MaterialIcons::icon({ glyph, IconStyle::Filled }, feedCardColor(AppColors::kIcon)));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The order matters: the cover must exist before it is added to the column, and the body creates
// the import button that showImportStatus writes to.
FeedNoteCard::FeedNoteCard(DiscussNote note, PageContext context, LearnerKey learner, QWidget* parent)
    : AppCard(parent)
    , _note(std::move(note))
    , _context(context)
    , _learner(std::move(learner))
{
    setObjectName(QStringLiteral("feedNoteCard"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a layout ask for the height that fits a width, as the cover's height follows from it: a
    // card 322 pixels wide leaves 320 inside the 1 pixel margins, and 16:9 then makes the cover
    // 180 high.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    setupCover();
    column->addWidget(_cover);
    column->addWidget(setupBody());
    // Puts the current status on the button at once, so a card built while its note is being
    // imported does not have to wait for the next change.
    showImportStatus();
    if (_context.container) {
        // The callback ignores the values it is handed and looks up this note's status again. It
        // captures `this`, so the subscription must not outlive the card.
        _importSubscription
            = _context.container->listen(noteImportProvider, [this](const auto&, const auto&) { showImportStatus(); });
    }
}

FeedNoteCard::~FeedNoteCard() = default;

// Leaves out each fact the note does not have, so no empty place or doubled separator appears. A
// package of 800 words and 4 minutes without level or topic gives "合集 · 约800词 · 4分钟阅读".
QString FeedNoteCard::metaLine(const DiscussNote& note)
{
    QStringList items;
    if (note.isPackage()) {
        items << kFeedCardPackage;
    }
    if (const auto level = note.difficulty()) {
        items << *level;
    }
    if (const auto topic = note.topic()) {
        items << *topic;
    }
    if (const int words = note.wordCount(); words > 0) {
        items << kFeedCardWords.arg(words);
    }
    if (const int minutes = note.readMinutes(); minutes > 0) {
        items << kFeedCardMinutes.arg(minutes);
    }
    return items.join(QStringLiteral(" · "));
}

// Shows no decimals, so a price of 12 reads "¥12"; zero or less reads as free.
QString FeedNoteCard::priceText(const DiscussNote& note)
{
    return note.price > 0 ? QStringLiteral("¥") + text::toFixed(note.price, 0) : kFeedCardFree;
}

// A description is used as it stands; only the fallback to the content is stripped of marks. The
// result may be empty, and the body then hides the label.
QString FeedNoteCard::descriptionText(const DiscussNote& note)
{
    if (!note.description.isEmpty()) {
        return note.description;
    }
    QString content = note.content;
    // Each mark becomes a space rather than vanishing, so words on neighbouring lines do not run
    // together: "# Title\nText" ends as "Title Text" after the trim. Runs of spaces inside the
    // text stay.
    for (QChar mark : { QLatin1Char('#'), QLatin1Char('*'), QLatin1Char('>'), QLatin1Char('\n') }) {
        content.replace(mark, QLatin1Char(' '));
    }
    return text::trim(content);
}

// Only creates the cover; the constructor adds it to the column. The placeholder is set first and
// remains when the note has no cover or there is no container.
void FeedNoteCard::setupCover()
{
    _cover = new NetworkImageView(NetworkImageView::Shape::Rectangle, this);
    _cover->setObjectName(QStringLiteral("feedCardCover"));
    _cover->setAspectRatio(16.0 / 9.0);
    // The cover lies 1 pixel inside the card, so its corners take a radius 1 smaller to run
    // parallel to the card's own.
    _cover->setTopCornerRadius(AppRadii::kCard - 1);
    const ColorScheme& scheme = ColorScheme::light();
    _cover->setPlaceholder(
        kFeedCardArticleIcon, 40, feedCardColor(scheme.outline), feedCardColor(scheme.surfaceContainer));
    if (!_note.coverImage.isEmpty() && _context.container) {
        _cover->setSource(resolveServiceImageUrl(_context.container->read(appConfigProvider), _note.coverImage),
            _context.container->read(networkImageLoaderProvider));
    }
}

QWidget* FeedNoteCard::setupBody()
{
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    column->addWidget(setupMetaLine(body));

    // Limited to two lines, like the description below, so long texts do not make the cards of a
    // feed differ too much in height.
    _title = new ElidedLabel(2, body);
    _title->setObjectName(QStringLiteral("feedCardTitle"));
    QFont titleFont = AppTypography::font(AppTypography::Role::TitleMedium);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    _title->setColor(feedCardColor(ColorScheme::light().onSurface));
    _title->setText(_note.title);
    column->addWidget(_title);

    _description = new ElidedLabel(2, body);
    _description->setObjectName(QStringLiteral("feedCardDescription"));
    _description->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    _description->setColor(feedCardColor(ColorScheme::light().onSurfaceVariant));
    _description->setText(descriptionText(_note));
    // A hidden label also drops out of the layout, so a note without text leaves no gap between
    // title and actions.
    _description->setVisible(!_description->text().isEmpty());
    column->addWidget(_description);

    column->addWidget(setupActionRow(body));

    _age = new QLabel(body);
    _age->setObjectName(QStringLiteral("feedCardAge"));
    _age->setTextFormat(Qt::PlainText);
    _age->setFont(AppTypography::font(AppTypography::Role::LabelSmall));
    QPalette agePalette = _age->palette();
    agePalette.setColor(QPalette::WindowText, feedCardColor(AppColors::kIcon));
    _age->setPalette(agePalette);
    // The time comes from the clock provider when there is a container, otherwise from the system.
    // The age is worked out once here and does not advance while the card stays on screen.
    const QDateTime now
        = _context.container ? _context.container->read(clockProvider)->now() : QDateTime::currentDateTime();
    _age->setText(communityCardAge(_note.createdTime, now));
    column->addWidget(_age);
    return body;
}

QWidget* FeedNoteCard::setupMetaLine(QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _meta = new ElidedLabel(1, line);
    _meta->setObjectName(QStringLiteral("feedCardMeta"));
    _meta->setFont(AppTypography::font(AppTypography::Role::LabelSmall));
    _meta->setColor(feedCardColor(ColorScheme::light().onSurfaceVariant));
    _meta->setText(metaLine(_note));
    // The stretch gives the facts whatever width the price leaves, so a long line is elided and
    // the price stays whole.
    row->addWidget(_meta, 1);

    _price = new QLabel(priceText(_note), line);
    _price->setObjectName(QStringLiteral("feedCardPrice"));
    _price->setTextFormat(Qt::PlainText);
    // Must be the same test as in priceText, or a price could get the look of the free badge.
    if (_note.price > 0) {
        QFont font = AppTypography::font(AppTypography::Role::LabelLarge);
        font.setBold(true);
        _price->setFont(font);
        _price->setStyleSheet(QStringLiteral("color: %1;").arg(feedCardColor(ColorScheme::light().primary).name()));
    } else {
        _price->setFont(AppTypography::font(AppTypography::Role::LabelSmall));
        _price->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 6px;")
                                  .arg(feedCardColor(CommunityStyle::kSuccessText).name(),
                                      feedCardColor(CommunityStyle::kSuccessGround).name()));
    }
    row->addWidget(_price, 0, Qt::AlignVCenter);
    return line;
}

// The buttons take their own left presses, so using one does not reach the card's handlers and
// open the note as well.
QWidget* FeedNoteCard::setupActionRow(QWidget* parent)
{
    auto* actions = new QWidget(parent);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(4);
    const ColorScheme& scheme = ColorScheme::light();
    _avatar = new NetworkImageView(NetworkImageView::Shape::Circle, actions);
    _avatar->setObjectName(QStringLiteral("feedCardAvatar"));
    _avatar->setFixedSize(CommunityStyle::kAvatarSize, CommunityStyle::kAvatarSize);
    _avatar->setPlaceholder(
        kFeedCardPersonIcon, 16, feedCardColor(scheme.outline), feedCardColor(scheme.surfaceContainerHigh));
    if (!_note.userAvatar.isEmpty() && _context.container) {
        _avatar->setSource(resolveServiceImageUrl(_context.container->read(appConfigProvider), _note.userAvatar),
            _context.container->read(networkImageLoaderProvider));
    }
    row->addWidget(_avatar);

    _author = new ElidedLabel(1, actions);
    _author->setObjectName(QStringLiteral("feedCardAuthor"));
    _author->setFont(AppTypography::font(AppTypography::Role::LabelMedium));
    _author->setColor(feedCardColor(scheme.onSurfaceVariant));
    _author->setText(_note.userName.isEmpty() ? kFeedCardAnonymous : _note.userName);
    // The name takes the spare width, which keeps the buttons at the right edge and shortens a
    // long name instead of pushing them out.
    row->addWidget(_author, 1, Qt::AlignVCenter);

    _favourite = feedCardIconAction(kFeedCardStarIcon, kFeedCardFavourite, actions);
    _favourite->setObjectName(QStringLiteral("feedCardFavourite"));
    connect(_favourite, &QToolButton::clicked, this, &FeedNoteCard::showFavourite);
    row->addWidget(_favourite);

    _import = new FeedImportButton(actions);
    // The button only reports the click; its look changes when the import provider reports a new
    // status, not here.
    connect(_import, &FeedImportButton::clicked, this, &FeedNoteCard::startImport);
    row->addWidget(_import);

    _comment = feedCardIconAction(kFeedCardCommentIcon, kFeedCardComment, actions);
    _comment->setObjectName(QStringLiteral("feedCardComment"));
    connect(_comment, &QToolButton::clicked, this, [this] { openNote(true); });
    row->addWidget(_comment);
    return actions;
}

// Runs once from the constructor and then on each change the provider reports. Without a container
// the button stays idle.
void FeedNoteCard::showImportStatus()
{
    const NoteImportStatus status = _context.container
        ? _context.container->notifier(noteImportProvider).statusOf(_note.id)
        : NoteImportStatus::Idle;
    _import->setStatus(status);
}

// Remembers whether the left button went down on the card itself. Accepting the event makes the
// card receive the matching release.
void FeedNoteCard::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void FeedNoteCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Reads and clears the flag in one step, so it is reset even when the release does not count.
    // A release opens the note only if its press began here and the pointer is still inside the
    // card; dragging off cancels.
    const bool pressed = std::exchange(_pressed, false);
    if (pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openNote(false);
    }
}

// `comments` is passed on in the location. Without a navigator the click does nothing.
void FeedNoteCard::openNote(bool comments)
{
    if (_context.navigator) {
        _context.navigator->push(locations::communityNote(_note.id, comments));
    }
}

void FeedNoteCard::showFavourite()
{
    showSnackBar(kFeedCardFavouriteSoon);
}

// An ordinary slot for the button. The returned task is dropped on purpose: a QCoro task starts
// running at once and carries on after its handle is gone.
void FeedNoteCard::startImport()
{
    runImport();
}

// Runs the import for the learner the card was made for and then reports how it ended. Everything
// after the co_await may happen much later, when the card is already deleted.
QCoro::Task<> FeedNoteCard::runImport()
{
    // Lives in the coroutine's frame, not in the card, so it can still be asked after the card is
    // gone. It has to be tested before any member is touched.
    QPointer<FeedNoteCard> self = this;
    // The guard is taken from the card's own learner key before the coroutine first waits, while
    // the card's members certainly exist.
    QCoro::Task<FeedImportOutcome> importing = importFeedNote(_context.container, _learner.guard(), _note);
    const FeedImportOutcome outcome = co_await std::move(importing);
    // A card that left the screen (another page, another filter, another tab) says nothing.
    if (!self || !self->isVisible()) {
        // Leaving here does not undo or stop anything: the import has already ended, and only its
        // message is dropped.
        co_return;
    }
    // Each outcome except Busy ends in one message. There is no default branch, so compilers that
    // check switches over enums can point out an outcome added later.
    switch (outcome) {
    case FeedImportOutcome::Busy:
        break;
    case FeedImportOutcome::Locked:
        showSnackBar(kFeedCardLocked);
        break;
    case FeedImportOutcome::AllCopied:
        showSnackBar(kFeedCardImported);
        break;
    case FeedImportOutcome::SomeFailed:
        showSnackBar(kFeedCardPartlyFailed);
        break;
    case FeedImportOutcome::AccountGone:
        // The exception is built only for its sentence and is never thrown; this keeps the wording
        // the same as where a request reports a changed account.
        showSnackBar(kFeedCardUnfinished + HttpException::accountChanged(QUrl()).sentence());
        break;
    }
}

void FeedNoteCard::showSnackBar(const QString& text)
{
    // Prefers the overlay host of the page's context and otherwise looks for one from the card.
    // When neither gives a host, the text is dropped.
    if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this)) {
        host->showSnackBar(text);
    }
}

} // namespace kestrine
