/*
 * Shows one picture or a placeholder, painted through a clip of the view's shape. A source is
 * answered from the loader's cache at once or by a coroutine that comes back later; the current
 * source string decides whether a late result still counts. Painting only reads the state the
 * setters and the load leave behind.
 */
#include "shared/images/network_image_view.h"

#include "core/design_system/icons/material_icons.h"
#include "shared/images/network_image_loader.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace kestrine {

NetworkImageView::NetworkImageView(Shape shape, QWidget* parent)
    : QWidget(parent)
    , _shape(shape)
{
}

// A ratio of 0 or less turns the height rule off; the size policy must carry the flag too, or
// layouts do not ask for the height.
void NetworkImageView::setAspectRatio(double ratio)
{
    _aspectRatio = ratio;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(ratio > 0);
    setSizePolicy(policy);
    updateGeometry();
}

void NetworkImageView::setTopCornerRadius(int radius)
{
    _topRadius = radius;
    update();
}

void NetworkImageView::setPlaceholder(char16_t glyph, int iconSize, const QColor& iconColor, const QColor& ground)
{
    _glyph = glyph;
    _iconSize = iconSize;
    _iconColor = iconColor;
    _ground = ground;
    update();
}

void NetworkImageView::setSource(const QString& url, std::shared_ptr<NetworkImageLoader> loader)
{
    // An address whose load gave no picture passes this test, so setting it again retries. An
    // unchanged source returns without the signal.
    if (url == _source && (!_image.isNull() || url.isEmpty())) {
        return;
    }
    _source = url;
    _image = QImage();
    update();
    if (url.isEmpty() || !loader) {
        Q_EMIT loadFinished();
        return;
    }
    // The signal fires inside this call here, so listeners must be connected beforehand.
    if (std::optional<QImage> known = loader->cached(url)) {
        _image = *known;
        Q_EMIT loadFinished();
        return;
    }
    load(url, std::move(loader));
}

void NetworkImageView::setImage(const QImage& image)
{
    _source.clear();
    _image = image;
    update();
}

QCoro::Task<> NetworkImageView::load(QString url, std::shared_ptr<NetworkImageLoader> loader)
{
    // The view may be destroyed or given another source during the await. The pointer is tested
    // first, as reading the source needs a live view; an outdated result is dropped without a
    // signal.
    QPointer<NetworkImageView> self = this;
    QCoro::Task<QImage> loading = loader->load(url);
    QImage image = co_await std::move(loading);
    if (!self || _source != url) {
        co_return;
    }
    _image = std::move(image);
    update();
    Q_EMIT loadFinished();
}

int NetworkImageView::heightForWidth(int width) const
{
    // Rounds to the nearest pixel: width 320 at ratio 1.5 gives 213.
    return _aspectRatio > 0 ? int(width / _aspectRatio + 0.5) : -1;
}

QSize NetworkImageView::sizeHint() const
{
    if (_aspectRatio > 0) {
        return { 320, heightForWidth(320) };
    }
    return { _iconSize * 2, _iconSize * 2 };
}

void NetworkImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath clip;
    if (_shape == Shape::Circle) {
        clip.addEllipse(box);
    } else if (_topRadius > 0) {
        const qreal r = _topRadius;
        clip.moveTo(box.bottomLeft());
        clip.lineTo(box.left(), box.top() + r);
        clip.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
        clip.lineTo(box.right() - r, box.top());
        clip.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        clip.lineTo(box.bottomRight());
        clip.closeSubpath();
    } else {
        clip.addRect(box);
    }
    painter.setClipPath(clip);
    if (!_image.isNull()) {
        // Cropped to fill: the picture covers the box, its middle part shown.
        const QSizeF scaled = QSizeF(_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // Factors from scaled back to image pixels. A 400 x 200 picture in a 100 x 100 box scales
        // to 200 x 100, both factors are 2, and the source is the 200 x 200 square starting at x =
        // 100.
        const qreal sx = _image.width() / scaled.width();
        const qreal sy = _image.height() / scaled.height();
        const QRectF source((scaled.width() - box.width()) / 2 * sx, (scaled.height() - box.height()) / 2 * sy,
            box.width() * sx, box.height() * sy);
        painter.drawImage(box, _image, source);
        return;
    }
    painter.fillRect(box, _ground);
    if (_glyph) {
        painter.setFont(MaterialIcons::font(IconStyle::Filled, _iconSize));
        painter.setPen(_iconColor);
        painter.drawText(box, Qt::AlignCenter, QString(QChar(_glyph)));
    }
}

} // namespace kestrine
