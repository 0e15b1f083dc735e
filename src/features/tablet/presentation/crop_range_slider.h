#pragma once

#include <QWidget>

namespace kestrine {

// A continuous slider with two handles over 0..1. A drag asks for a new range through
// `rangeRequested`; the owner decides whether to take it (setRange), so a refused range leaves the
// handles where they were.
class CropRangeSlider final : public QWidget {
    Q_OBJECT
public:
    explicit CropRangeSlider(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CropRangeSlider)

    double start() const { return _start; }
    double end() const { return _end; }
    void setRange(double start, double end);

    QSize sizeHint() const override;

Q_SIGNALS:
    void rangeRequested(double start, double end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double fractionAt(double x) const;
    double xOf(double fraction) const;

    double _start = 0;
    double _end = 1;
    // 0: none, 1: start handle, 2: end handle.
    int _dragging = 0;
};

} // namespace kestrine
