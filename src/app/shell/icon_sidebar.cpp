/*
 * Paints a narrow column with the brand icon on top and a square, icon-only tile for each tab, and
 * passes clicks on as indexes. The brand image is rendered once, in the constructor, while the
 * tiles repaint from their checked state. A click emits destinationSelected and leaves the
 * selection as it was; setCurrentIndex moves it.
 */
#include "app/shell/icon_sidebar.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// The program's icon made small once (from kestrine_icon_512x512.png, smoothly): the sidebar draws
// it at 36 px, and decoding the large one took a noticeable part of the start.
const QString kBrandIconPath = QStringLiteral(":/assets/images/kestrine_icon_128x128.png");

// The application icon, small and with rounded corners.
QPixmap brandPixmap(int size, qreal scale)
{
    QPixmap source(kBrandIconPath);
    // The pixmap is sized in device pixels but painted in logical ones: 36 at a scale of 1.5 gives
    // 54 by 54 pixels, and the ratio set next lets the clip and the target rectangle below still
    // use 36.
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap's content is undefined. Clearing it keeps the corners outside the clip
    // transparent, and an image that fails to load becomes an empty icon of the right size.
    pixmap.fill(Qt::transparent);
    if (source.isNull()) {
        return pixmap;
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), AppRadii::kBrandIcon, AppRadii::kBrandIcon);
    painter.setClipPath(clip);
    painter.drawPixmap(QRect(0, 0, size, size), source);
    return pixmap;
}

} // namespace

SidebarTile::SidebarTile(const NavItem& item, QWidget* parent)
    : QAbstractButton(parent)
    , _item(item)
{
    setCheckable(true);
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setToolTip(item.label);
    setAccessibleName(item.label);
    setFixedSize(AppDimensions::kSidebarTile, AppDimensions::kSidebarTile);
}

QSize SidebarTile::sizeHint() const
{
    return { AppDimensions::kSidebarTile, AppDimensions::kSidebarTile };
}

void SidebarTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), AppRadii::kSidebarTile, AppRadii::kSidebarTile);
        painter.fillPath(path, AppColors::color(AppColors::kSidebarSelectedGround));
    }
    const MaterialIcon glyph = isChecked() ? _item.selectedIcon : _item.icon;
    painter.setPen(AppColors::color(isChecked() ? AppColors::kBrand : AppColors::kIcon));
    painter.setFont(MaterialIcons::font(glyph.style, AppDimensions::kIcon));
    painter.drawText(rect(), Qt::AlignCenter, QString(QChar(glyph.codePoint)));
}

IconSidebar::IconSidebar(const std::vector<NavItem>& items, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("iconSidebar"));
    setFixedWidth(AppDimensions::kSidebarWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 1, 16); // the right pixel is the border
    layout->setSpacing(8);

    auto* brand = new QLabel(this);
    brand->setObjectName(QStringLiteral("brandIcon"));
    brand->setFixedSize(AppDimensions::kBrandIcon, AppDimensions::kBrandIcon);
    brand->setPixmap(brandPixmap(AppDimensions::kBrandIcon, devicePixelRatioF()));
    layout->addWidget(brand, 0, Qt::AlignHCenter);
    // Adds to the layout's own 8, so the brand icon and the first tile stand 24 pixels apart.
    layout->addSpacing(16);

    for (size_t i = 0; i < items.size(); ++i) {
        auto* tile = new SidebarTile(items[i], this);
        tile->setObjectName(QStringLiteral("sidebarTile%1").arg(i));
        // Clicking the current tile would otherwise uncheck it, since Qt toggles before it emits
        // clicked. With index 1 current, a click on tile 1 unchecks it, the handler checks it
        // again, and 1 is still emitted.
        connect(tile, &QAbstractButton::clicked, this, [this, i]() {
            _tiles[i]->setChecked(int(i) == _currentIndex);
            Q_EMIT destinationSelected(int(i));
        });
        layout->addWidget(tile, 0, Qt::AlignHCenter);
        _tiles.push_back(tile);
    }
    layout->addStretch(1);
}

void IconSidebar::setCurrentIndex(int index)
{
    _currentIndex = index;
    for (size_t i = 0; i < _tiles.size(); ++i) {
        _tiles[i]->setChecked(int(i) == index);
    }
}

void IconSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::color(AppColors::kSidebarBackground));
    // Drawn after the background, which covers this column too: at a width of 64 the border is at
    // x = 63, the pixel the layout's right margin keeps free.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), AppColors::color(AppColors::kSidebarBorder));
}

} // namespace kestrine
