#pragma once

#include "features/tablet/presentation/ink_drawing_state.h"

#include <QImage>
#include <QWidget>

namespace kestrine {

// One pointer sample as the editor sees it.
struct InkPointerInput {
    // The pointer this sample belongs to (a tablet tool or the mouse).
    quintptr pointer = 0;
    InkPoint point;
    bool stylus = false;
    // The eraser end of a stylus.
    bool eraserEnd = false;
};

// The drawing surface: the largest 1000:650 box that fits, centred, on paper. It turns tablet and
// mouse events into canvas fractions and paints the strokes of `state` from a picture it keeps: a
// new point is painted onto that picture alone, anything else paints it again.
class InkCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit InkCanvas(const InkDrawingState& state, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(InkCanvas)

    // The paper box in widget coordinates.
    QRectF canvasRect() const;
    // The sample at a widget position; the pressure is (p - min) / (max - min) where the device has
    // a pressure range, else 0.5.
    InkPoint pointAt(QPointF position, std::optional<double> pressure) const;
    // The last point of the last stroke was added: paint it alone.
    void pointAdded();
    // Anything else changed: paint everything again.
    void redraw();
    // What is shown, at the widget's pixel ratio (for checks of the painting).
    const QImage& picture() const { return _picture; }

Q_SIGNALS:
    void pointerDown(const InkPointerInput& input);
    void pointerMove(const InkPointerInput& input);
    void pointerUp(const InkPointerInput& input);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    InkPointerInput mouseInput(const QMouseEvent* event) const;

    const InkDrawingState& _state;
    QImage _picture;
};

} // namespace kestrine
