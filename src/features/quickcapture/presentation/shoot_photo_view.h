#pragma once

#include <QImage>
#include <QWidget>

namespace kestrine {

// A photo fitted whole into the widget and centred, which the learner zooms with the wheel (1 to
// 4 times) and pans by dragging. A click takes the keyboard focus away from the text field.
class ShootPhotoView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxZoom = 4.0;

    explicit ShootPhotoView(QImage image, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ShootPhotoView)

    double zoom() const { return _zoom; }
    bool hasImage() const { return !_image.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRectF fittedRect() const;
    void clampPan();

    QImage _image;
    double _zoom = 1.0;
    QPointF _pan;
    QPointF _lastDrag;
};

} // namespace kestrine
