/*
 * Paints the picture at its current turn, centred in the widget, with the area outside the mask
 * dimmed. setMask() stores the mask and the turn and asks for a repaint. paintEvent() sets up one
 * turned coordinate system and draws picture, dimming and outline in it, so the mask can stay in
 * fractions of the unturned picture.
 */
#include "features/tablet/presentation/crop_preview.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/tablet/presentation/tablet_style.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrine {

namespace {

const QString kCropPreviewUnsupported = QStringLiteral("图片格式不支持");

} // namespace

CropPreview::CropPreview(QImage image, QWidget* parent)
    : QWidget(parent)
    , _image(std::move(image))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(120);
}

void CropPreview::setMask(const QRectF& mask, int quarterTurns)
{
    // Brings negative counts into 0 to 3 as well: -1 gives (-1 + 4) % 4 = 3. The switch in
    // paintEvent() relies on that range.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (mask == _mask && turns == _turns) {
        return;
    }
    _mask = mask;
    _turns = turns;
    update();
}

void CropPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (_image.isNull()) {
        painter.setFont(AppTypography::font(AppTypography::Role::BodyMedium));
        painter.setPen(AppColors::color(ColorScheme::light().onSurface));
        painter.drawText(rect(), Qt::AlignCenter, kCropPreviewUnsupported);
        return;
    }
    const bool odd = _turns % 2 == 1;
    // An odd turn swaps the sides, so the fit must use the swapped size. A 400x200 picture turned
    // once counts as 200x400; in a 300x300 widget it fits as 150x300, the scale is 0.75, and w and
    // h, still along the unturned sides, are 300 and 150.
    const QSizeF turned = odd ? QSizeF(_image.height(), _image.width()) : QSizeF(_image.size());
    const QSizeF fitted = turned.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const double scale = fitted.width() / turned.width();
    const double w = _image.width() * scale;
    const double h = _image.height() * scale;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
    // The same turn as the crop: move the origin, then rotate clockwise.
    switch (_turns) {
    case 1:
        // After a 90 degree turn the picture's y axis points left, so the origin has to sit at the
        // right edge, h away.
        painter.translate(h, 0);
        break;
    case 2:
        painter.translate(w, h);
        break;
    case 3:
        painter.translate(0, w);
        break;
    default:
        break;
    }
    painter.rotate(90.0 * _turns);
    const QRectF box(0, 0, w, h);
    painter.drawImage(box, _image);
    const QRectF kept(QPointF(_mask.left() * w, _mask.top() * h), QPointF(_mask.right() * w, _mask.bottom() * h));
    QPainterPath outside;
    // With the odd-even rule the kept rectangle, lying inside the box, counts twice and stays
    // unfilled; only the area around it is dimmed.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(box);
    outside.addRect(kept);
    painter.fillPath(outside, tablet_style::color(tablet_style::kCropDim));
    painter.setPen(QPen(tablet_style::color(tablet_style::kCropOutline), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(kept);
}

} // namespace kestrine
