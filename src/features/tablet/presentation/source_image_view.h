#pragma once

#include <QGraphicsView>

class QGraphicsPixmapItem;

namespace kestrine {

// A picture fitted and centred in its area, which the learner can drag and zoom (wheel) between
// half and six times that fit.
class SourceImageView final : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 6.0;

    explicit SourceImageView(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SourceImageView)

    void setImage(const QImage& image);
    double zoom() const { return _zoom; }
    // Sets the zoom relative to the fitted picture, held within 0.5..6.
    void setZoom(double zoom);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void applyTransform();

    QGraphicsPixmapItem* _item = nullptr;
    double _zoom = 1.0;
};

} // namespace kestrine
