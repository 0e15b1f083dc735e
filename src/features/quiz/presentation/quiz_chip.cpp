/*
 * Paints a chip button in two looks, outlined or filled with a tick, and sizes it to its text. The
 * owner switches the look through setSelected, which asks for a new layout and a repaint. sizeHint
 * and paintEvent then work out the same left space from the same flag, so a change to the paddings
 * must reach both.
 */
#include "features/quiz/presentation/quiz_chip.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/quiz/presentation/quiz_style.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrine {

namespace {

constexpr char16_t kQuizChipCheck = icons::kCheck;
constexpr int kQuizChipRadius = 8;
constexpr int kQuizChipIcon = 18;
constexpr int kQuizChipIconPadding = 8;
constexpr int kQuizChipPadding = 16;

} // namespace

QuizChip::QuizChip(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFont(AppTypography::font(AppTypography::Role::LabelLarge));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the chip when the pointer enters or leaves, which the hover tint in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuizChip::setSelected(bool selected)
{
    // An owner may set its chips again on each refresh; an unchanged one costs no layout or
    // repaint.
    if (_selected == selected) {
        return;
    }
    _selected = selected;
    updateGeometry();
    update();
}

QSize QuizChip::sizeHint() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // The tick needs 8 + 18 + 8 = 34 pixels in place of the plain 16, so a text 40 wide gives 72
    // unselected and 90 selected.
    const int leading = _selected ? kQuizChipIconPadding + kQuizChipIcon + kQuizChipIconPadding : kQuizChipPadding;
    return { leading + textWidth + kQuizChipPadding, kHeight };
}

void QuizChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the one-pixel outline falls on whole pixels and is not cut at
    // the edge.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, kQuizChipRadius, kQuizChipRadius);
    QColor textColor = _selected ? QuizStyle::chipSelectedText() : QuizStyle::chipText();
    if (!isEnabled()) {
        textColor.setAlphaF(0.38f);
    }
    if (_selected) {
        painter.fillPath(path, QuizStyle::chipSelectedGround());
    } else {
        painter.setPen(QPen(QuizStyle::chipOutline(), 1));
        painter.drawPath(path);
    }
    if (underMouse() && isEnabled()) {
        QColor hover = textColor;
        hover.setAlphaF(0.08f);
        painter.fillPath(path, hover);
    }
    int x = kQuizChipPadding;
    if (_selected) {
        painter.setFont(MaterialIcons::font(IconStyle::Filled, kQuizChipIcon));
        painter.setPen(textColor);
        const QRect icon(kQuizChipIconPadding, (height() - kQuizChipIcon) / 2, kQuizChipIcon, kQuizChipIcon);
        painter.drawText(icon, Qt::AlignCenter, QString(QChar(kQuizChipCheck)));
        x = kQuizChipIconPadding + kQuizChipIcon + kQuizChipIconPadding;
    }
    painter.setFont(font());
    painter.setPen(textColor);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace kestrine
