/*
 * Paints a round picture or, without one, an icon, and fetches the picture for an address
 * asynchronously. A new image or address raises _generation, and a load carries the number it
 * started under, so a result that arrives after a newer change is dropped.
 */
#include "shared/widgets/avatar_circle.h"

#include "core/design_system/icons/material_icons.h"
#include "core/errors/error_text.h"
#include "core/network/network_image_loader.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace kestrine {

AvatarCircle::AvatarCircle(int diameter, QColor ground, QColor iconColor, QWidget* parent)
    : QWidget(parent)
    , _ground(ground)
    , _iconColor(iconColor)
{
    setFixedSize(diameter, diameter);
}

void AvatarCircle::setImage(QImage image)
{
    ++_generation;
    _address.clear();
    _image = std::move(image);
    update();
}

void AvatarCircle::showPlaceholder()
{
    setImage(QImage());
}

void AvatarCircle::showAddress(std::shared_ptr<NetworkImageLoader> loader, QString url)
{
    // The address stays set after a failed load, so the same one is not tried again until setImage
    // or showPlaceholder has cleared it.
    if (url == _address) {
        return;
    }
    const int generation = ++_generation;
    _address = url;
    _image = loader ? loader->cached(url) : QImage();
    update();
    if (_image.isNull() && loader) {
        load(std::move(loader), std::move(url), generation);
    }
}

QCoro::Task<> AvatarCircle::load(std::shared_ptr<NetworkImageLoader> loader, QString url, int generation)
{
    // The widget can be deleted while the load is awaited. The pointer then reads null, and it has
    // to be tested before any member is touched, _generation included.
    QPointer<AvatarCircle> self(this);
    QImage image;
    QString failure;
    try {
        auto loading = loader->load(url);
        image = co_await std::move(loading);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self || generation != _generation) {
        co_return;
    }
    if (!failure.isEmpty()) {
        // The icon stays; the owner may note the failure.
        Q_EMIT loadFailed(url, failure);
        co_return;
    }
    _image = std::move(image);
    update();
}

void AvatarCircle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(rect());
    QPainterPath circle;
    circle.addEllipse(area);
    painter.fillPath(circle, _ground);
    if (!_image.isNull()) {
        // Cover: the image's middle part of the circle's aspect, scaled to fill it.
        const qreal factor = qMin(_image.width() / area.width(), _image.height() / area.height());
        // For a 400 by 200 image in a circle of 100 the factor is min(4, 2) = 2, so the cut is 200
        // by 200 and starts at x = 100, y = 0.
        const QSizeF cut = area.size() * factor;
        const QRectF from(
            (_image.width() - cut.width()) / 2, (_image.height() - cut.height()) / 2, cut.width(), cut.height());
        painter.setClipPath(circle);
        painter.drawImage(area, _image, from);
        return;
    }
    const int glyphSize = qRound(area.width() * 0.6);
    painter.setPen(_iconColor);
    painter.setFont(MaterialIcons::font(IconStyle::Filled, glyphSize));
    painter.drawText(rect(), Qt::AlignCenter, QString(QChar(icons::kPerson)));
}

} // namespace kestrine
