#pragma once

#include "features/auth/data/captcha_track_point.h"
#include "features/auth/presentation/widgets/velocity_tracker.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <random>
#include <vector>

class QVariantAnimation;

namespace kestrine {

class BusySpinner;
class Clock;
class ProviderContainer;

// The slide-to-verify control of the sign-in card. The learner drags the knob to the right end;
// on release a long enough (or fast enough) drag is sent with its recorded path to the service,
// which answers with a captcha token. Once passed, the control stays passed: the owner builds a
// new one for a fresh check.
class SlideCaptcha final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr int kKnobSize = 44;
    static constexpr int kInset = 2;
    static constexpr double kFlingVelocity = 400;

    explicit SlideCaptcha(ProviderContainer& container, QWidget* parent = nullptr);
    ~SlideCaptcha() override;
    Q_DISABLE_COPY_MOVE(SlideCaptcha)

    double offset() const { return _offset; }
    double maxOffset() const { return _maxOffset; }
    bool isDragging() const { return _dragging; }
    bool isVerifying() const { return _verifying; }
    bool isPassed() const { return _passed; }
    bool isFailed() const { return _failed; }
    const std::vector<CaptchaTrackPoint>& track() const { return _track; }
    // The horizontal shift of the failure shake, in logical pixels.
    double shakeOffset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The service passed the drag and granted `captchaToken`.
    void verified(const QString& captchaToken);
    // The control is back in its initial state.
    void resetDone();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onPanStart(QPointF position, qint64 startMs);
    void onPanUpdate(QPointF position);
    void onPanEnd(double velocityX);
    void onDragCancel();
    void recordPoint(QPointF position, double offset, qint64 now);
    void reset();
    void updateGeometryState(double width);
    QCoro::Task<> verify();
    void paintTrack(QPainter& painter) const;
    void paintHint(QPainter& painter) const;
    void paintKnob(QPainter& painter) const;
    void placeSpinner();

    ProviderContainer* _container;
    std::shared_ptr<Clock> _clock;

    double _trackWidth = 0;
    double _maxOffset = 0;
    double _offset = 0;
    bool _dragging = false;
    bool _verifying = false;
    bool _passed = false;
    bool _failed = false;
    qint64 _dragStartTime = 0;
    qint64 _lastSampleTime = 0;
    double _lastPointerX = 0;
    double _totalDistance = 0;
    double _dragOrigin = 0;
    std::vector<CaptchaTrackPoint> _track;
    std::mt19937 _random;

    // The pointer between press and the start of a horizontal drag.
    bool _pressed = false;
    QPointF _pressPosition;
    qint64 _pressTime = 0;
    VelocityTracker _velocity;

    QVariantAnimation* _shakeController;
    BusySpinner* _spinner;
};

} // namespace kestrine
