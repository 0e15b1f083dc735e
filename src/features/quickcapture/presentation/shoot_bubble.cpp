/*
 * Draws the floating camera button, tells tap, drag and long press apart, and carries a picked
 * photo on to the preview page. The mouse handlers share a few flags and a press counter, and
 * awaitLongPress() compares that counter after its sleep to learn whether its own press still
 * stands. Drags and the default change the stored position, while place() works out the clamped
 * geometry from it. The coroutines hold a QPointer to the bubble, because it can be deleted while
 * they wait.
 */
#include "features/quickcapture/presentation/shoot_bubble.h"

#include "core/design_system/icons/material_icons.h"
#include "core/navigation/navigator.h"
#include "core/providers/clock_provider.h"
#include "core/session/file_dialog_providers.h"
#include "features/quickcapture/presentation/quickcapture_style.h"
#include "features/quickcapture/presentation/shoot_bubble_menu.h"
#include "features/quickcapture/presentation/shoot_log_page.h"
#include "features/quickcapture/presentation/shoot_preview_page.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "shared/widgets/overlay_host.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace kestrine {

namespace {

namespace style = quickcapture_style;

const QString kShootBubbleToday = QStringLiteral("今日");
// JPEG quality asked of the camera.
constexpr int kShootBubbleQuality = 85;
constexpr int kShootBubbleBadgeGap = 4;
constexpr int kShootBubbleBadgeHeight = 18;
// The default place: above the window's bottom edge by the bottom inset's 64.
constexpr int kShootBubbleBottomGap = 64;
// Room kept free above the bottom edge of the tab's content, wherever the bubble is placed or
// dragged: an open note shows its own tabs there ("批注", "生词", "好句", "附件", 49 pixels high).
constexpr int kShootBubbleBottomClear = 64;
constexpr int kShootBubbleSheetRadius = 20;

} // namespace

ShootBubble::ShootBubble(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    setObjectName(QStringLiteral("shootBubble"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    resize(style::kBubbleDiameter, style::kBubbleDiameter);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 4);
    shadow->setColor(style::color(style::kBubbleShadow));
    setGraphicsEffect(shadow);
    // follow() and updateBadge() use the container without checking it, so they are reached only
    // from inside this branch. Without a container the bubble can still be drawn and dragged, but
    // pick() and the long press return at once.
    if (_context.container) {
        // The watcher has to be assigned before the two calls below, since both read the learner's
        // key from it.
        _learner = LearnerWatcher(*_context.container, this, [this] {
            follow();
            updateBadge();
        });
        follow();
        updateBadge();
    }
}

void ShootBubble::follow()
{
    // The log provider is keyed by learner, so a change of learner needs a new subscription.
    // Assigning it here replaces the one held for the previous learner.
    _logSubscription = _context.container->listen(
        todayShootLogProvider(_learner.key()), [this](const auto&, const auto&) { updateBadge(); });
}

ShootBubble::~ShootBubble() = default;

QSize ShootBubble::screenSize() const
{
    const QWidget* top = window();
    return top ? top->size() : QSize();
}

void ShootBubble::ensureDefaultPosition()
{
    // The default is set once. Later shows and resizes keep the stored place, including one the
    // user has dragged the bubble to.
    if (_positioned) {
        return;
    }
    const QSize screen = screenSize();
    // A window without a size yet leaves _positioned false, so the next show or resize of the
    // parent tries again.
    if (screen.isEmpty()) {
        return;
    }
    // In a 400 by 800 window this gives x = 200 - 28 = 172 and y = 800 - 64 - 56 - 12 = 668. The
    // window's size is used here but place() clamps to the parent: with a parent 700 high and no
    // badge, the bubble is drawn at 700 - 56 - 64 = 580.
    _position = QPointF(screen.width() * 0.5 - style::kBubbleDiameter / 2.0,
        screen.height() - kShootBubbleBottomGap - style::kBubbleDiameter - 12);
    _positioned = true;
}

void ShootBubble::place()
{
    // Drawn within the tab's content the bubble floats over (the shell's bottom bar lies outside it).
    const QSize area = parentWidget() ? parentWidget()->size() : screenSize();
    // The badge adds 4 + 18 pixels, so the widget grows from 56 to 78. A bubble resting on the
    // lower limit therefore moves up by 22 when the badge appears.
    const int height = style::kBubbleDiameter + (_badge ? kShootBubbleBadgeGap + kShootBubbleBadgeHeight : 0);
    // In a parent smaller than the bubble the difference is negative. Raising it to 0 keeps the
    // upper limit from falling below the lower one, which qBound requires.
    const double maxX = qMax(0, area.width() - style::kBubbleDiameter);
    const double maxY = qMax(0, area.height() - height - kShootBubbleBottomClear);
    setGeometry(qRound(qBound(0.0, _position.x(), maxX)), qRound(qBound(0.0, _position.y(), maxY)),
        style::kBubbleDiameter, height);
}

void ShootBubble::updateBadge()
{
    const AsyncValue<std::optional<QString>> log = _context.container->read(todayShootLogProvider(_learner.key()));
    // A log without a value yet and a value that names no note both mean no badge.
    const bool badge = log.hasValue() && log.value().has_value();
    // The widget's height depends on _badge, so a change needs new geometry as well as a repaint.
    // An unchanged state costs neither.
    if (badge != _badge) {
        _badge = badge;
        place();
        update();
    }
}

void ShootBubble::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The bubble's limits come from its parent's size, so the resize filter has to move along when
    // the bubble is shown under another parent.
    if (parentWidget() != _watchedParent) {
        if (_watchedParent) {
            _watchedParent->removeEventFilter(this);
        }
        _watchedParent = parentWidget();
        if (_watchedParent) {
            _watchedParent->installEventFilter(this);
        }
    }
    // The default must be set before placing, otherwise place() would work from the initial value
    // of _position.
    ensureDefaultPosition();
    place();
    raise();
}

bool ShootBubble::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watchedParent && event->type() == QEvent::Resize) {
        ensureDefaultPosition();
        place();
    }
    // The resize is only observed: the base class returns false, so the parent still handles the
    // event itself.
    return QWidget::eventFilter(watched, event);
}

void ShootBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, style::kBubbleDiameter, style::kBubbleDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::color(style::kBubbleGreen));
    painter.drawEllipse(circle);
    painter.setPen(style::color(style::kPreviewText));
    painter.setFont(MaterialIcons::font(IconStyle::Filled, style::kBubbleIconSize));
    painter.drawText(circle, Qt::AlignCenter, QString(QChar(style::glyph::kCamera)));
    if (!_badge) {
        return;
    }
    QFont font = this->font();
    font.setPixelSize(10);
    const int textWidth = QFontMetrics(font).horizontalAdvance(kShootBubbleToday);
    // Left padding 6, dot 6, gap 3, the text, right padding 6. A text 20 pixels wide makes a badge
    // of 41, whose left edge lies at (56 - 41) / 2 = 7.5.
    const int badgeWidth = 6 + 6 + 3 + textWidth + 6;
    const QRectF badge((style::kBubbleDiameter - badgeWidth) / 2.0, style::kBubbleDiameter + kShootBubbleBadgeGap,
        badgeWidth, kShootBubbleBadgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::color(style::kPreviewText));
    painter.drawRoundedRect(badge, 9, 9);
    painter.setBrush(style::color(style::kBubbleGreen));
    painter.drawEllipse(QPointF(badge.left() + 6 + 3, badge.center().y()), 3, 3);
    painter.setPen(style::color(style::kBadgeText));
    painter.setFont(font);
    painter.drawText(badge.adjusted(6 + 6 + 3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, kShootBubbleToday);
}

void ShootBubble::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    _pressed = true;
    _dragging = false;
    _longPressed = false;
    // _pressGlobal stays fixed for the drag threshold, while _lastGlobal moves along with each
    // drag step. Global coordinates are needed because the widget itself moves under the pointer.
    _pressGlobal = _lastGlobal = event->globalPosition();
    // The new number identifies this press to its own wait. The returned task is dropped on
    // purpose: a QCoro task starts at once and runs on without its handle.
    awaitLongPress(++_press);
}

void ShootBubble::mouseMoveEvent(QMouseEvent* event)
{
    if (!_pressed || _longPressed) {
        return;
    }
    const QPointF global = event->globalPosition();
    // Movement below the platform's drag distance still counts as a tap. _lastGlobal is not
    // advanced here, so the first real step makes up for it: with a threshold of 10 and the
    // pointer 4, 8, then 12 pixels away, the third event moves the bubble by 12.
    if (!_dragging && (global - _pressGlobal).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    _dragging = true;
    // Only the drawn place is clamped: a bubble pushed past an edge stays there until the stored
    // place has come back inside.
    _position += global - _lastGlobal;
    _lastGlobal = global;
    place();
}

void ShootBubble::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !_pressed) {
        return;
    }
    _pressed = false;
    // Raising the counter makes a wait that is still sleeping fail its comparison, so a short tap
    // does not open the menu later.
    ++_press;
    // A drag, a long press and a release outside the widget all end without a photo. The badge
    // belongs to the widget's rectangle, so a tap on it counts too.
    if (!_dragging && !_longPressed && rect().contains(event->position().toPoint())) {
        pick(ImageSource::camera);
    }
}

QCoro::Task<> ShootBubble::awaitLongPress(int press)
{
    if (!_context.container) {
        co_return;
    }
    QPointer<ShootBubble> self(this);
    const std::shared_ptr<Clock> clock = _context.container->read(clockProvider);
    auto waiting = clock->sleep(std::chrono::milliseconds(kLongPressMs));
    co_await std::move(waiting);
    // The pointer is tested first because the other conditions read members. The counter tells
    // presses apart: press 1 released makes it 2, a second press makes it 3, and the first wait
    // then finds 1 against 3 although a button is down again.
    if (!self || press != _press || !_pressed || _dragging) {
        co_return;
    }
    // Set before the menu opens, so that the release ending this press does not take a photo as
    // well.
    _longPressed = true;
    openMenu();
}

QCoro::Task<> ShootBubble::openMenu()
{
    OverlayHost* overlays = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!_context.container || !overlays) {
        co_return;
    }
    QPointer<ShootBubble> self(this);
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    // The current value only: while it loads, the menu offers no log.
    const AsyncValue<std::optional<QString>> log = _context.container->read(todayShootLogProvider(_learner.key()));
    const std::optional<QString> todayLog = log.hasValue() ? log.value() : std::nullopt;
    BottomSheetOptions options;
    options.cornerRadius = kShootBubbleSheetRadius;
    auto showing
        = overlays->showBottomSheetFor<ShootBubbleMenu::Choice>(new ShootBubbleMenu(todayLog.has_value()), options);
    const std::optional<ShootBubbleMenu::Choice> choice = co_await std::move(showing);
    if (!self || !choice) {
        co_return;
    }
    if (*choice == ShootBubbleMenu::Choice::gallery) {
        pick(ImageSource::gallery);
    } else if (todayLog && _context.navigator) {
        const QString docId = *todayLog;
        _context.navigator->pushView([docId](const PageContext& context) { return new ShootLogPage(context, docId); });
    }
}

QCoro::Task<> ShootBubble::pick(ImageSource source)
{
    // One pick at a time: _busy stays set while the picker or the preview is open. A call turned
    // away here does not emit pickFinished().
    if (_busy || !_context.container || !_context.navigator) {
        co_return;
    }
    _busy = true;
    QPointer<ShootBubble> self(this);
    ProviderContainer* container = _context.container;
    Navigator* navigator = _context.navigator;
    // The photo is the learner's who takes it.
    const LearnerKey learner = _learner.key();
    const std::shared_ptr<ImagePicker> picker = container->read(imagePickerProvider);
    std::optional<PickedImage> image;
    try {
        auto picking = picker->pickImage(source, kShootBubbleQuality);
        image = co_await std::move(picking);
    } catch (...) {
        // A failure counts as no photo, like a cancel.
    }
    // A cancelled camera and a failed one both leave `image` empty, and both lead to the gallery.
    // A pick that began with the gallery gets no second try.
    if (self && !image && source == ImageSource::camera) {
        try {
            auto picking = picker->pickImage(ImageSource::gallery, kShootBubbleQuality);
            image = co_await std::move(picking);
        } catch (...) {
        }
    }
    if (!self) {
        co_return;
    }
    // A photo taken by a learner who has left the session meanwhile is shown to nobody else.
    if (image && learner.guard().holds()) {
        const QByteArray bytes = image->bytes;
        auto opening = navigator->pushView(
            [bytes, learner](const PageContext& context) { return new ShootPreviewPage(context, bytes, learner); });
        co_await std::move(opening);
        if (!self) {
            co_return;
        }
        // The day's log is read anew once the preview has ended, and the listener set in follow()
        // then brings the badge up to date.
        container->invalidate(todayShootLogProvider(learner));
    }
    // Reached with and without a photo, but not when the bubble was deleted during a wait: those
    // paths return earlier without touching members.
    _busy = false;
    Q_EMIT pickFinished();
}

} // namespace kestrine
