/*
 * Paints the cover box from two pieces of state, whether a cover is chosen and its picture, and
 * turns mouse input into pick and remove signals. The box opens no file and changes no cover
 * itself: the owner answers the signals and calls setCover, which stores the state, shows or hides
 * the remove button and repaints. A lock stops both signals from user input but leaves the picture
 * as it is.
 */
#include "features/community/presentation/note_publish_cover.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/community/presentation/community_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace kestrine {

namespace {

const QString kCoverPrompt = QStringLiteral("点击选择封面图");

constexpr char16_t kCoverAddIcon = 0xe43e;
constexpr char16_t kCoverBrokenIcon = 0xe3ad;
constexpr char16_t kCoverRemoveIcon = 0xe5cd;

} // namespace

NotePublishCover::NotePublishCover(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("publishCover"));
    setFixedHeight(CommunityStyle::kCoverHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    _remove = new QToolButton(this);
    _remove->setObjectName(QStringLiteral("publishCoverRemove"));
    const int size = CommunityStyle::kCoverRemoveSize;
    _remove->setFixedSize(size, size);
    _remove->setIcon(
        MaterialIcons::icon({ kCoverRemoveIcon, IconStyle::Filled }, AppColors::color(AppColors::kCardBackground)));
    _remove->setIconSize(QSize(18, 18));
    // HexArgb keeps the alpha of the ground colour in the style sheet, and a radius of half the
    // size makes the square button round.
    _remove->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
                               .arg(AppColors::color(CommunityStyle::kCoverRemoveGround).name(QColor::HexArgb))
                               .arg(size / 2));
    _remove->setCursor(Qt::PointingHandCursor);
    _remove->hide();
    connect(_remove, &QToolButton::clicked, this, &NotePublishCover::removeRequested);
}

// Chosen with a null image is a valid state and paints the broken picture icon. Without a choice
// any image passed is dropped, so no old picture stays in memory.
void NotePublishCover::setCover(bool chosen, const QImage& image)
{
    _chosen = chosen;
    _image = chosen ? image : QImage();
    _remove->setVisible(chosen);
    placeRemoveButton();
    update();
}

void NotePublishCover::setLocked(bool locked)
{
    _locked = locked;
    _remove->setEnabled(!locked);
    setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

QSize NotePublishCover::sizeHint() const
{
    return { 320, CommunityStyle::kCoverHeight };
}

void NotePublishCover::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // The release must fall inside the box, so a press that is dragged out and let go asks for
    // nothing.
    if (!_locked && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT pickRequested();
    }
}

void NotePublishCover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeRemoveButton();
}

void NotePublishCover::placeRemoveButton()
{
    // The button sits 8 px from the top and right edges, so its place depends on the width and is
    // worked out again at each resize.
    _remove->move(width() - _remove->width() - 8, 8);
    _remove->raise();
}

void NotePublishCover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half a pixel in from each edge, the 1 px border pen falls on whole pixels inside the widget
    // and is not cut off.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(area, CommunityStyle::kCoverRadius, CommunityStyle::kCoverRadius);
    painter.fillPath(frame, AppColors::color(CommunityStyle::kCoverGround));
    const QColor muted = AppColors::color(ColorScheme::light().onSurfaceVariant);
    if (_chosen && !_image.isNull()) {
        // Cropped to fill: scaled to cover the box, centred, the rest cut by the frame.
        const QSizeF scaled = QSizeF(_image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2,
            scaled.width(), scaled.height());
        // The clip is undone after the picture, so that the border drawn last is not cut by it.
        // For an area of 319 by 139 a square picture is scaled to 319 by 319, and 90 px are cut
        // off above and below.
        painter.save();
        painter.setClipPath(frame);
        painter.drawImage(target, _image);
        painter.restore();
    } else if (_chosen) {
        painter.setPen(muted);
        painter.setFont(MaterialIcons::font(IconStyle::Filled, 40));
        painter.drawText(area, Qt::AlignCenter, QString(QChar(kCoverBrokenIcon)));
    } else {
        painter.setPen(muted);
        painter.setFont(MaterialIcons::font(IconStyle::Filled, 40));
        // Taking 28 px off the bottom lifts the centred icon by 14 px; taking 52 px off the top
        // lowers the prompt by 26 px, so the two do not overlap.
        painter.drawText(area.adjusted(0, 0, 0, -28), Qt::AlignCenter, QString(QChar(kCoverAddIcon)));
        painter.setFont(AppTypography::font(AppTypography::Role::BodyMedium));
        painter.drawText(area.adjusted(0, 52, 0, 0), Qt::AlignCenter, kCoverPrompt);
    }
    painter.setPen(QPen(AppColors::color(CommunityStyle::kCoverBorder), 1));
    painter.drawPath(frame);
}

} // namespace kestrine
