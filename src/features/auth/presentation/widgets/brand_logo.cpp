/*
 * Draws an SVG resource over a widget whose fixed width follows the image's proportions at the
 * requested height.
 */
#include "features/auth/presentation/widgets/brand_logo.h"

#include "features/auth/presentation/auth_style.h"

#include <QPainter>
#include <QSvgRenderer>

namespace kestrine {

BrandLogo::BrandLogo(int height, QWidget* parent)
    : QWidget(parent)
    , _renderer(new QSvgRenderer(QString::fromLatin1(auth_style::kLogoResource), this))
{
    setObjectName(QStringLiteral("brandLogo"));
    const QSizeF natural = _renderer->isValid() ? QSizeF(_renderer->defaultSize()) : QSizeF(360, 96);
    // An image that failed to load counts as 360 by 96, so height 48 gives width 180. A natural
    // height of zero would divide by zero.
    const int width = natural.height() > 0 ? int(natural.width() * height / natural.height()) : height * 4;
    setFixedSize(width, height);
}

bool BrandLogo::isLoaded() const
{
    return _renderer->isValid();
}

void BrandLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    _renderer->render(&painter, QRectF(rect()));
}

} // namespace kestrine
