#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace kestrine {

// A thin horizontal progress bar: a track with a filled part from the start, or, without a value,
// a segment that keeps running along the track.
class LinearProgressBar final : public QWidget {
    Q_OBJECT
public:
    LinearProgressBar(QColor fill, QColor track, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LinearProgressBar)

    static constexpr int kHeight = 4;

    // The filled share, clamped to 0..1; none runs the indeterminate segment.
    void setValue(std::optional<double> fraction);
    const std::optional<double>& value() const { return _fraction; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncAnimation();

    QColor _fill;
    QColor _track;
    std::optional<double> _fraction;
    QVariantAnimation* _run;
};

} // namespace kestrine
