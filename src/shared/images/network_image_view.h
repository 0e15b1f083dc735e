#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class NetworkImageLoader;

// A picture from an address, cropped to fill its box (a rectangle with rounded top corners, or a
// circle). Until the picture is there, and when it cannot be loaded, it shows its placeholder: an
// icon centred on a ground colour.
class NetworkImageView final : public QWidget {
    Q_OBJECT
public:
    enum class Shape { Rectangle, Circle };

    explicit NetworkImageView(Shape shape, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NetworkImageView)

    // Width over height; the view then takes its height from its width.
    void setAspectRatio(double ratio);
    void setTopCornerRadius(int radius);
    void setPlaceholder(char16_t glyph, int iconSize, const QColor& iconColor, const QColor& ground);
    // Shows the picture at `url` (the placeholder when empty or when it fails).
    void setSource(const QString& url, std::shared_ptr<NetworkImageLoader> loader);
    // Shows a picture already in hand (one the learner just picked, say), without an address; a
    // null image shows the placeholder. A load under way is dropped.
    void setImage(const QImage& image);

    const QString& source() const { return _source; }
    bool hasImage() const { return !_image.isNull(); }

    bool hasHeightForWidth() const override { return _aspectRatio > 0; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The picture arrived, or the load ended without one.
    void loadFinished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load(QString url, std::shared_ptr<NetworkImageLoader> loader);

    Shape _shape;
    double _aspectRatio = 0;
    int _topRadius = 0;
    char16_t _glyph = 0;
    int _iconSize = 24;
    QColor _iconColor;
    QColor _ground;
    QString _source;
    QImage _image;
};

} // namespace kestrine
