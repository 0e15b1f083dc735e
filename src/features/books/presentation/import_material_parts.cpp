/*
 * Draws two controls of the import dialog, a choice button and a cover box, from a small state
 * that their owner sets. The button turns its look, its selection and whether it is enabled into
 * an icon and a style sheet, and rebuilds both after each such change. The cover box only stores
 * the picture and the book flag and asks for a repaint; its paint code then reads them. Neither
 * changes its own state on a click: they send a signal, and the owner answers through the setters.
 */
#include "features/books/presentation/import_material_parts.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestrine {

namespace {

const QString kCoverBoxBook = QStringLiteral("书籍封面");
const QString kCoverBoxArticle = QStringLiteral("文章封面");
const QString kCoverBoxUpload = QStringLiteral("上传封面");
const QString kCoverBoxReplace = QStringLiteral("替换封面");

constexpr char16_t kCoverBoxBookIcon = 0xe865; // book
constexpr char16_t kCoverBoxGlobeIcon = 0xe80b; // public

} // namespace

MaterialChoiceButton::MaterialChoiceButton(char16_t glyph, const QString& text, Look look, QWidget* parent)
    : QPushButton(text, parent)
    , _glyph(glyph)
    , _look(look)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(36);
    setFont(AppTypography::font(AppTypography::Role::LabelLarge));
    restyle();
}

void MaterialChoiceButton::setSelected(bool selected)
{
    _selected = selected;
    restyle();
}

// Disabling a parent also arrives here, so the colours follow it without a call to setSelected.
// Restyling sets a style sheet, which sends change events of its own; reacting to EnabledChange
// alone keeps this from calling itself again.
void MaterialChoiceButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        restyle();
    }
}

void MaterialChoiceButton::restyle()
{
    const QColor green = AppColors::color(AppColors::kBrand);
    const QColor grey = AppColors::color(AppColors::kIcon);
    QColor text = _selected ? green : grey;
    QString ground = QStringLiteral("transparent");
    QString border = AppColors::color(AppColors::kCardBorder).name();
    // The selected tab is tested first, because the next branch would match it too and give it the
    // pale segment tint.
    if (_look == Look::Tab && _selected) {
        text = AppColors::color(ColorScheme::light().onPrimary);
        ground = green.name();
        border = green.name();
    } else if (_selected) {
        QColor tint = green;
        // An alpha of 26 out of 255 is about 10 percent. HexArgb writes it into the name as a
        // leading "1a"; the plain name() would drop it and leave solid green.
        tint.setAlpha(26);
        ground = tint.name(QColor::HexArgb);
        border = green.name();
    }
    // Comes last so that it wins over the selected colour. Only text and icon turn grey: a
    // selected button that is disabled keeps its ground and border.
    if (!isEnabled()) {
        text = AppColors::color(ColorScheme::light().outlineVariant);
    }
    setIcon(MaterialIcons::icon({ _glyph, IconStyle::Filled }, text));
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                                 " padding: 6px 12px; }")
                      .arg(text.name(), ground, border));
}

MaterialCoverBox::MaterialCoverBox(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("materialCoverBox"));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
}

void MaterialCoverBox::setImage(const QImage& image)
{
    _image = image;
    update();
}

void MaterialCoverBox::setBook(bool book)
{
    _book = book;
    update();
}

QString MaterialCoverBox::badgeText() const
{
    return _image.isNull() ? kCoverBoxUpload : kCoverBoxReplace;
}

QString MaterialCoverBox::placeholderText() const
{
    return _book ? kCoverBoxBook : kCoverBoxArticle;
}

// Counts on release, and only inside the box, so the user can still back out by dragging away
// before letting go.
void MaterialCoverBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

void MaterialCoverBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the edges in by half a pixel puts the one-pixel border on pixel centres, which keeps
    // it sharp. The 105 by 140 widget leaves a box of 104 by 139.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    painter.setClipPath(clip);
    const ColorScheme& scheme = ColorScheme::light();
    if (!_image.isNull()) {
        // Finds the centred part of the picture that fills the box. A 400 by 400 picture scales to
        // 139 by 139, so sx is about 2.88; 17.5 scaled pixels are cut on each side, and the source
        // starts at x = 50 and is about 299 wide and 400 high.
        const QSizeF scaled = QSizeF(_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const qreal sx = _image.width() / scaled.width();
        const qreal sy = _image.height() / scaled.height();
        const QRectF source((scaled.width() - box.width()) / 2 * sx, (scaled.height() - box.height()) / 2 * sy,
            box.width() * sx, box.height() * sy);
        painter.drawImage(box, _image, source);
    } else {
        painter.fillRect(box, AppColors::color(scheme.surfaceContainerLow));
        painter.setPen(AppColors::color(AppColors::kIcon));
        painter.setFont(MaterialIcons::font(IconStyle::Filled, 32));
        painter.drawText(QRectF(0, 24, width(), 40), Qt::AlignCenter,
            QString(QChar(_book ? kCoverBoxBookIcon : kCoverBoxGlobeIcon)));
        painter.setFont(AppTypography::font(AppTypography::Role::LabelMedium));
        painter.drawText(QRectF(0, 66, width(), 22), Qt::AlignCenter, placeholderText());
    }
    // The badge along the bottom edge.
    const QRectF badge(0, height() - 26, width(), 26);
    QColor shade = AppColors::color(scheme.shadow);
    shade.setAlpha(120);
    // Painted while the clip is still set, so the badge's lower corners follow the rounded box.
    painter.fillRect(badge, shade);
    painter.setPen(AppColors::color(scheme.onPrimary));
    painter.setFont(AppTypography::font(AppTypography::Role::LabelSmall));
    painter.drawText(badge, Qt::AlignCenter, badgeText());
    // The clip runs along the middle of the border line and would cut off its outer half, so it is
    // lifted before the border is drawn.
    painter.setClipping(false);
    painter.setPen(QPen(AppColors::color(AppColors::kCardBorder), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 8, 8);
}

} // namespace kestrine
