/*
 * Builds the cards of the photo log and paints the cropped picture on top of a photo card. The
 * location card goes through all points of a note, while a photo card takes one point and the
 * bytes read for it. Everything is laid out in the constructors and has no way to change
 * afterwards, so the log page makes new cards whenever its data changes.
 */
#include "features/quickcapture/presentation/shoot_log_cards.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "features/quickcapture/domain/shoot_text.h"
#include "features/quickcapture/presentation/quickcapture_style.h"
#include "shared/images/image_decoding.h"
#include "shared/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestrine {

namespace {

namespace style = quickcapture_style;

const QString kShootLogTrack = QStringLiteral("位置轨迹");
const QString kShootLogNoCaption = QStringLiteral("[等待AI描述，可进入笔记编辑]");

QLabel* shootLogLabel(const QString& text, int pixelSize, QRgb color, QWidget* parent, bool semibold = false)
{
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default, and a caption or address containing tags would then be
    // rendered as rich text instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    if (semibold) {
        font.setWeight(QFont::DemiBold);
    }
    label->setFont(font);
    // name() gives only red, green and blue, so a colour with alpha would come out opaque:
    // 0xB3FFFFFF would become plain white.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(style::color(color).name()));
    return label;
}

QLabel* shootLogIcon(char16_t glyph, int size, QRgb color, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(MaterialIcons::icon({ glyph, IconStyle::Filled }, style::color(color)).pixmap(size, size));
    // The fixed size keeps a layout from stretching the label beyond its pixmap.
    icon->setFixedSize(size, size);
    return icon;
}

} // namespace

ShootLocationCard::ShootLocationCard(const ShootNoteMeta& meta, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("shootLocationCard"));
    // The selector by object name limits the background and the rounding to the card. A rule
    // without a selector would reach the child labels too.
    setStyleSheet(QStringLiteral("#shootLocationCard { background: %1; border-radius: %2px; }")
                      .arg(style::color(style::kLocationCard).name())
                      .arg(style::kCardRadius));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    auto* heading = new QHBoxLayout();
    heading->setSpacing(4);
    heading->addWidget(shootLogIcon(style::glyph::kPlace, 18, style::kLocationAccent, this));
    heading->addWidget(shootLogLabel(kShootLogTrack, 14, style::kLocationAccent, this, true));
    heading->addStretch(1);
    column->addLayout(heading);
    column->addSpacing(8);
    for (const ShootPoint& point : meta.points) {
        // Photos without a place get no line, so there can be fewer lines than points. If none had
        // one, only the heading would remain; the log page asks hasLocation() before it creates
        // this card.
        if (!point.address || point.address->isEmpty()) {
            continue;
        }
        auto* line = new QHBoxLayout();
        line->setSpacing(0);
        // The layout's spacing is 0, so the two spaces after the time are what separates it from
        // the address.
        line->addWidget(
            shootLogLabel(shootHourMinute(point.time) + QStringLiteral("  "), 13, style::kLocationAccent, this));
        auto* address = new ElidedLabel(1, this);
        address->setText(*point.address);
        QFont font = address->font();
        font.setPixelSize(13);
        address->setFont(font);
        // The stretch gives the address all the width the time leaves, and a longer address is cut
        // there.
        line->addWidget(address, 1);
        column->addLayout(line);
    }
}

ShootCoverImage::ShootCoverImage(QImage image, int height, QWidget* parent)
    : QWidget(parent)
    , _image(std::move(image))
{
    // Only the height is fixed. The width comes from the layout, so the crop is worked out again
    // on each paint.
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShootCoverImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF box(size());
    // The larger of the two scale factors wins, so the picture fills the box and overhangs on one
    // axis. A 4000 by 3000 picture in a box of 360 by 220 becomes 360 by 270; centred, it starts
    // at -25 and loses 25 pixels at the top and at the bottom.
    const QSizeF covered = QSizeF(_image.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(), covered);
    target.moveCenter(QRectF(rect()).center());
    // The card's rounded top corners clip the picture; its lower edge stays square.
    QPainterPath clip;
    // The rounded rectangle is made 12 pixels taller than the widget, so its lower curves fall
    // below the visible area: for a height of 220 it ends at 232.
    clip.addRoundedRect(QRectF(0, 0, width(), height() + style::kCardRadius), style::kCardRadius, style::kCardRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(target, _image);
}

ShootShotCard::ShootShotCard(const ShootPoint& point, std::optional<QByteArray> bytes, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("shootShotCard"));
    setStyleSheet(QStringLiteral("#shootShotCard { background: %1; border-radius: %2px; }")
                      .arg(AppColors::color(ColorScheme::light().surfaceContainerLow).name())
                      .arg(style::kCardRadius));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Missing bytes and bytes that decode to a null image end the same way, with the placeholder
    // below.
    const QImage image = bytes ? decodeImageWithin(*bytes) : QImage();
    _showsPhoto = !image.isNull();
    if (_showsPhoto) {
        column->addWidget(new ShootCoverImage(image, style::kShotPhotoHeight, this));
    } else {
        auto* placeholder = new QWidget(this);
        placeholder->setObjectName(QStringLiteral("shootShotPlaceholder"));
        placeholder->setAttribute(Qt::WA_StyledBackground);
        // %2 stands twice in the text, and the single arg() for the radius replaces both.
        placeholder->setStyleSheet(
            QStringLiteral("background: %1; border-top-left-radius: %2px; border-top-right-radius: %2px;")
                .arg(style::color(style::kPlaceholderGround).name())
                .arg(style::kCardRadius));
        placeholder->setFixedHeight(style::kShotPlaceholderHeight);
        auto* centre = new QVBoxLayout(placeholder);
        centre->addWidget(
            shootLogIcon(style::glyph::kBrokenImage, 36, style::kLogGrey, placeholder), 0, Qt::AlignCenter);
        column->addWidget(placeholder);
    }
    auto* body = new QVBoxLayout();
    body->setContentsMargins(10, 10, 10, 10);
    body->setSpacing(6);
    QLabel* caption
        = shootLogLabel(point.caption.value_or(kShootLogNoCaption), 14, ColorScheme::light().onSurface, this);
    caption->setObjectName(QStringLiteral("shootShotCaption"));
    caption->setWordWrap(true);
    body->addWidget(caption);
    QString line = shootHourMinute(point.time);
    // The separator is added together with the place, so a photo without one shows just its time,
    // such as "08:07".
    if (point.address && !point.address->isEmpty()) {
        line += QStringLiteral(" · ") + *point.address;
    }
    QLabel* meta = shootLogLabel(line, 12, style::kLogGrey, this);
    meta->setObjectName(QStringLiteral("shootShotLine"));
    meta->setWordWrap(true);
    body->addWidget(meta);
    column->addLayout(body);
}

} // namespace kestrine
