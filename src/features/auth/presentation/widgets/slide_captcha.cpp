/*
 * Turns a horizontal mouse drag into a recorded track, sends it for checking and shows the
 * outcome. A press is only remembered; the first real sideways move starts the drag, later moves
 * shift the knob and add samples, and the release either resets the control or starts the verify
 * coroutine. The flags for dragging, verifying, passed and failed decide which input is accepted
 * and how the control is painted. A granted token leaves it passed, while a failure shows a
 * notice, shakes and then resets.
 */
#include "features/auth/presentation/widgets/slide_captcha.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/network/network_providers.h"
#include "core/network/system_proxy.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/auth/auth_providers.h"
#include "features/auth/data/captcha_check.h"
#include "features/auth/presentation/auth_style.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/overlay_host.h"

#include <QEasingCurve>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kestrine {

Q_LOGGING_CATEGORY(lcSlideCaptcha, "kestrine.auth.captcha", QtWarningMsg)

namespace {

const QString kHintText = QStringLiteral("向右滑动完成安全校验");

constexpr int kCornerRadius = 12;
constexpr int kKnobRadius = 10;
constexpr int kKnobCentre = SlideCaptcha::kKnobSize / 2;
constexpr int kShakeMs = 500;
constexpr auto kNoticeDuration = std::chrono::milliseconds(6000);
// A mouse counts as dragging once it moved more than this far sideways.
constexpr double kDragSlop = 1.0;

const ColorScheme& scheme()
{
    return ColorScheme::light();
}

// The shake path over its normalised time: rest, then -4, 4, -4 and back to 0, with the weights
// 1 : 1 : 2 : 2 : 1.
double shakeValue(double t)
{
    struct Step {
        double weight;
        double from;
        double to;
    };
    static constexpr Step kSteps[] = { { 1, 0, 0 }, { 1, 0, -4 }, { 2, -4, 4 }, { 2, 4, -4 }, { 1, -4, 0 } };
    // Must equal the sum of the weights above, so that the steps cover the time from 0 to 1.
    const double total = 7;
    double start = 0;
    for (const Step& step : kSteps) {
        const double end = start + step.weight / total;
        // At t = 0.5 the third step applies, running from 2/7 to 4/7: local is 0.75 and the result
        // is -4 + 8 * 0.75 = 2. The last step also takes any t left over when rounding puts the
        // final end just below 1.
        if (t <= end || &step == &kSteps[4]) {
            const double local = std::clamp((t - start) / (end - start), 0.0, 1.0);
            return step.from + (step.to - step.from) * local;
        }
        start = end;
    }
    return 0;
}

} // namespace

// The container is kept as a bare pointer and read again in verify, so it must outlive the
// control.
SlideCaptcha::SlideCaptcha(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , _container(&container)
    , _clock(container.read(clockProvider))
    , _random(QRandomGenerator::global()->generate())
    , _shakeController(new QVariantAnimation(this))
    , _spinner(new BusySpinner(18, 2, AppColors::color(scheme().primary), this))
{
    setObjectName(QStringLiteral("slideCaptcha"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::OpenHandCursor);
    _shakeController->setStartValue(0.0);
    _shakeController->setEndValue(1.0);
    _shakeController->setDuration(kShakeMs);
    // The animation only asks for repaints; shakeOffset reads its current value when painting.
    connect(_shakeController, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _spinner->hide();
}

SlideCaptcha::~SlideCaptcha() = default;

QSize SlideCaptcha::sizeHint() const
{
    return QSize(320, kHeight);
}

QSize SlideCaptcha::minimumSizeHint() const
{
    return QSize(kKnobSize + 2 * kInset, kHeight);
}

double SlideCaptcha::shakeOffset() const
{
    // The failed flag is tested too, so a new drag, which clears it, stops the shift even while
    // the animation is still running.
    if (!_failed || _shakeController->state() != QAbstractAnimation::Running) {
        return 0;
    }
    const double t = _shakeController->currentValue().toDouble();
    return shakeValue(QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t));
}

void SlideCaptcha::updateGeometryState(double width)
{
    _trackWidth = width;
    // The knob's travel, with the inset kept free at both ends: a width of 320 gives 320 - 44 - 4
    // = 272. It is negative when the widget is narrower than 48.
    _maxOffset = width - kKnobSize - 2 * kInset;
}

void SlideCaptcha::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() != _trackWidth) {
        updateGeometryState(width());
    }
    placeSpinner();
}

void SlideCaptcha::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Nothing moves yet. The position and time are stored so that mouseMoveEvent can start the
    // drag from them once the pointer passes the slop.
    _pressed = true;
    _pressPosition = event->position();
    _pressTime = _clock->nowMs();
    // Samples from the previous gesture would distort the release speed.
    _velocity.clear();
    _velocity.addPosition(_clock->nowMs(), event->position().x());
    event->accept();
}

void SlideCaptcha::mouseMoveEvent(QMouseEvent* event)
{
    if (!_pressed) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    _velocity.addPosition(_clock->nowMs(), event->position().x());
    if (!_dragging) {
        if (std::abs(event->position().x() - _pressPosition.x()) <= kDragSlop) {
            return;
        }
        // The drag counts from where and when the button went down, so the knob keeps up with the
        // pointer and the first movement is timed like every later one.
        onPanStart(_pressPosition, _pressTime);
    }
    // If onPanStart refused because a check is running or has passed, _dragging is still false and
    // this call does nothing.
    onPanUpdate(event->position());
    event->accept();
}

void SlideCaptcha::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    if (_dragging) {
        onPanEnd(_velocity.velocity(_clock->nowMs()));
    }
    event->accept();
}

void SlideCaptcha::hideEvent(QHideEvent* event)
{
    // The gesture is lost with the control.
    _pressed = false;
    // Resets only while a drag is active. A check already sent is left to finish, because
    // _dragging is cleared before it starts.
    onDragCancel();
    QWidget::hideEvent(event);
}

void SlideCaptcha::onPanStart(QPointF position, qint64 startMs)
{
    if (_passed || _verifying) {
        return;
    }
    updateGeometryState(width());
    // The inset taken off here is taken off again in onPanUpdate, so the offset is simply the
    // distance from the press. Pressing at 30 stores 28, and a pointer at 130 gives 130 - 28 - 2 =
    // 100.
    _dragOrigin = position.x() - kInset;
    _dragging = true;
    _failed = false;
    _track.clear();
    _totalDistance = 0;
    // Zero means no sample yet, which makes recordPoint give the first point a time step of 0.
    _lastSampleTime = 0;
    _offset = 0;
    update();
    _dragStartTime = startMs;
    _lastPointerX = position.x();
    recordPoint(position, 0, startMs);
}

void SlideCaptcha::onPanUpdate(QPointF position)
{
    if (!_dragging || _passed) {
        return;
    }
    const double next = position.x() - _dragOrigin - kInset;
    // std::clamp needs its upper bound not to be below the lower one, and _maxOffset can be
    // negative in a narrow widget.
    _offset = std::clamp(next, 0.0, std::max(0.0, _maxOffset));
    update();
    recordPoint(position, _offset, _clock->nowMs());
    // Adds up the pointer's travel in both directions, unclamped. Going 100 right and 20 back adds
    // 120 although the offset ends at 80.
    _totalDistance += std::abs(position.x() - _lastPointerX);
    _lastPointerX = position.x();
}

void SlideCaptcha::recordPoint(QPointF position, double offset, qint64 now)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Shifts y by a random amount from -0.4 up to 0.4.
    const double jitter = (unit(_random) - 0.5) * 0.8;
    CaptchaTrackPoint point;
    // The track stores the knob's centre rather than the pointer: an offset of 100 becomes x =
    // 122. Past the right end x therefore stays put while y still follows the pointer.
    point.x = offset + kKnobCentre;
    point.y = position.y() - kKnobCentre + jitter;
    point.dt = _lastSampleTime > 0 ? now - _lastSampleTime : 0;
    _track.push_back(point);
    _lastSampleTime = now;
}

void SlideCaptcha::onPanEnd(double velocityX)
{
    if (!_dragging) {
        return;
    }
    _dragging = false;
    update();
    // Comparisons with NaN are false, so an unknown width or speed never passes.
    const bool farEnough = _offset >= 0.9 * _maxOffset;
    // With a travel of 272, a slow release needs an offset of at least 244.8, while one faster
    // than kFlingVelocity to the right needs only 163.2.
    const bool flung = velocityX > kFlingVelocity && _offset >= 0.6 * _maxOffset;
    if (!farEnough && !flung) {
        reset();
        return;
    }
    // An accepted drag that stopped short snaps to the end, where the knob waits for the answer.
    if (_offset < _maxOffset) {
        _offset = _maxOffset;
    }
    _verifying = true;
    placeSpinner();
    update();
    // The returned task is not awaited. The coroutine carries on by itself and reports through the
    // control's state and signals.
    verify();
}

void SlideCaptcha::onDragCancel()
{
    if (_dragging) {
        reset();
    }
}

QCoro::Task<> SlideCaptcha::verify()
{
    // The control can be destroyed while the coroutine is suspended. The pointer then turns null,
    // so it is checked after each wait before any member is touched.
    QPointer<SlideCaptcha> self(this);
    const std::shared_ptr<Clock> clock = _clock;
    const std::shared_ptr<SystemProxyText> proxyText = _container->read(systemProxyTextProvider);
    QString requestJson;
    std::optional<QString> token;
    std::exception_ptr error;
    try {
        const qint64 duration = clock->nowMs() - _dragStartTime;
        Json body = captchaRequestBody(_track, duration, _totalDistance);
        // The text is taken before the body is moved into the request, because the failure notice
        // still needs it.
        requestJson = QString::fromUtf8(json::dump(body));
        std::shared_ptr<HttpClient> client = _container->read(noAuthDioProvider);
        token = co_await verifyCaptcha(std::move(client), std::move(body));
    } catch (...) {
        // Stored rather than handled here, since co_await is not allowed inside a catch block and
        // the failure path waits for the shake. An answer with neither token nor exception takes
        // the same path with a null error.
        error = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (token) {
        _passed = true;
        _offset = _maxOffset;
        _verifying = false;
        placeSpinner();
        update();
        // Comes last, after the passed state is in place. No member is used afterwards, so a slot
        // may replace the control.
        Q_EMIT verified(*token);
        co_return;
    }
    const std::optional<QString> proxy = proxyText->text();
    const QString notice = captchaFailureNotice(
        error, requestJson, proxy ? std::optional<QString>(withoutCredentials(*proxy)) : std::nullopt);
    // The category starts at warning level, so this line appears only when logging rules enable
    // it.
    qCInfo(lcSlideCaptcha) << "captcha check failed:" << describeCaptchaError(error);
    _verifying = false;
    _failed = true;
    placeSpinner();
    update();
    if (OverlayHost* host = OverlayHost::of(this)) {
        SnackBarOptions options;
        options.duration = kNoticeDuration;
        host->showSnackBar(notice, options);
    }
    // Starting an animation that is already running has no effect, so it is stopped first to
    // replay from the beginning.
    _shakeController->stop();
    _shakeController->start();
    // Waits for the length of the shake, because reset stops the animation and clears the error
    // colour.
    co_await clock->sleep(std::chrono::milliseconds(kShakeMs));
    if (!self) {
        co_return;
    }
    reset();
}

// The common way back after a short drag, a drag lost by hiding, or a failed check. The signal
// goes out last, when listeners already see the cleared state.
void SlideCaptcha::reset()
{
    _offset = 0;
    _dragging = false;
    _verifying = false;
    _passed = false;
    _failed = false;
    _track.clear();
    _totalDistance = 0;
    _lastSampleTime = 0;
    _shakeController->stop();
    placeSpinner();
    update();
    Q_EMIT resetDone();
}

void SlideCaptcha::placeSpinner()
{
    // Follows the knob, rounded because child widgets sit on whole pixels. At offset 100 the knob
    // starts at 102, so a spinner 18 wide goes to 102 + 13 = 115.
    const int knobLeft = kInset + int(std::lround(_offset));
    _spinner->move(knobLeft + (kKnobSize - _spinner->width()) / 2, kInset + (kKnobSize - _spinner->height()) / 2);
    _spinner->setVisible(_verifying);
}

void SlideCaptcha::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shifts everything painted below, border included. The spinner is a child widget and would
    // not follow, but it is hidden before the shake starts.
    painter.translate(shakeOffset(), 0);
    paintTrack(painter);
    if (!_passed && !_dragging) {
        paintHint(painter);
    }
    paintKnob(painter);
}

void SlideCaptcha::paintTrack(QPainter& painter) const
{
    QColor border = AppColors::withOpacity(scheme().primary, 0.4);
    if (_passed) {
        border = AppColors::color(scheme().primary);
    } else if (_failed) {
        border = AppColors::color(scheme().error);
    }
    const QColor fill
        = _passed ? AppColors::withOpacity(scheme().primary, 0.1) : AppColors::color(scheme().surfaceContainerHighest);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

void SlideCaptcha::paintHint(QPainter& painter) const
{
    const QFont textFont = AppTypography::font(AppTypography::Role::BodySmall);
    const QFont iconFont = MaterialIcons::font(IconStyle::Outlined, 16);
    const QFontMetricsF textMetrics(textFont);
    constexpr double kGap = 6;
    const double textWidth = textMetrics.horizontalAdvance(kHintText);
    const double total = 16 + kGap + textWidth;
    // Centres icon, gap and text as one group. A text 132 wide makes 154 in total, which starts at
    // 83 in a width of 320.
    const double left = (width() - total) / 2;
    const QColor color = AppColors::color(scheme().onSurfaceVariant);
    painter.setPen(color);
    painter.setFont(iconFont);
    painter.drawText(QRectF(left, 0, 16, height()), Qt::AlignCenter, QString(QChar(icons::kShield)));
    painter.setFont(textFont);
    painter.drawText(QRectF(left + 16 + kGap, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, kHintText);
}

void SlideCaptcha::paintKnob(QPainter& painter) const
{
    // At the full offset of 272 in a width of 320 the knob spans 274 to 318, leaving the same
    // 2-pixel inset as on the left.
    const QRectF knob(kInset + _offset, kInset, kKnobSize, kKnobSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::color(auth_style::kKnobShadow));
    painter.drawRoundedRect(knob.translated(0, 1.5), kKnobRadius, kKnobRadius);
    const QColor border = _passed ? AppColors::color(scheme().primary) : AppColors::withOpacity(scheme().primary, 0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(AppColors::color(scheme().surfaceContainerLowest));
    painter.drawRoundedRect(knob.adjusted(0.5, 0.5, -0.5, -0.5), kKnobRadius, kKnobRadius);
    if (_verifying) {
        return; // the spinner child sits on the knob
    }
    const bool check = _passed;
    painter.setPen(check ? AppColors::color(scheme().primary) : AppColors::color(scheme().onSurfaceVariant));
    painter.setFont(MaterialIcons::font(IconStyle::Filled, check ? 24 : 20));
    painter.drawText(knob, Qt::AlignCenter, QString(QChar(check ? icons::kCheck : icons::kArrowForward)));
}

} // namespace kestrine
