#pragma once

#include <QGraphicsView>

class QGraphicsPixmapItem;

namespace kestrine {

// A picture fitted and centred in its area, which the learner can zoom with the wheel within a
// range relative to that fit and, once it is larger than the area, drag about.
class PanZoomImageView final : public QGraphicsView {
    Q_OBJECT
public:
    PanZoomImageView(double minZoom, double maxZoom, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PanZoomImageView)

    // Shows `image` fitted, at zoom 1; a null image shows nothing.
    void setImage(const QImage& image);
    double zoom() const { return _zoom; }
    // Sets the zoom relative to the fitted picture, held within the view's range.
    void setZoom(double zoom);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void applyTransform();

    double _minZoom;
    double _maxZoom;
    QGraphicsPixmapItem* _item = nullptr;
    double _zoom = 1.0;
};

} // namespace kestrine
