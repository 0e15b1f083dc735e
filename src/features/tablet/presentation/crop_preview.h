#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

namespace kestrine {

// The picture being cropped, turned clockwise by quarter turns and scaled to fit without cropping,
// with the part that will be cut away dimmed (the crop mask). Takes no pointer input.
class CropPreview final : public QWidget {
    Q_OBJECT
public:
    CropPreview(QImage image, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CropPreview)

    bool hasImage() const { return !_image.isNull(); }
    // The kept part in fractions of the unturned picture; repaints only when it changes.
    void setMask(const QRectF& mask, int quarterTurns);
    const QRectF& mask() const { return _mask; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage _image;
    QRectF _mask { 0, 0, 1, 1 };
    int _turns = 0;
};

} // namespace kestrine
