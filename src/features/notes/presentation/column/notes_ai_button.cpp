/*
 * Draws a rounded button with an icon and a label, where a spinner child takes the icon's place
 * while busy. setBusy() switches text, enabled state and spinner together; sizeHint() and
 * paintEvent() both read text(), so the width follows the label on show. Measuring, painting and
 * placing the spinner share the constants below and must stay in step.
 */
#include "features/notes/presentation/column/notes_ai_button.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "shared/widgets/busy_spinner.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrine {

namespace {

constexpr int kAiButtonPadX = 10;
constexpr int kAiButtonPadY = 6;
constexpr int kAiButtonGap = 4;
// An unpainted strip left of the box that still belongs to the widget and its size.
constexpr int kAiButtonLeft = 4;

QFont aiButtonFont()
{
    QFont font = AppTypography::defaultFont();
    font.setPixelSize(12);
    return font;
}

} // namespace

NotesAiButton::NotesAiButton(char16_t glyph, const QString& label, const QString& busyLabel,
    notes_column_style::AiButtonColors colors, QWidget* parent)
    : QAbstractButton(parent)
    , _glyph(glyph)
    , _label(label)
    , _busyLabel(busyLabel.isEmpty() ? label : busyLabel)
    , _colors(colors)
    , _spinner(new BusySpinner(notes_column_style::kAiIconSize, 2, QColor::fromRgba(colors.foreground), this))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFont(aiButtonFont());
    _spinner->hide();
    // x is 4 + 10 = 14, the same as iconX in paintEvent(). The font must be set before this, as
    // sizeHint() measures it.
    _spinner->move(kAiButtonLeft + kAiButtonPadX, (sizeHint().height() - notes_column_style::kAiIconSize) / 2);
}

void NotesAiButton::setBusy(bool busy)
{
    if (busy == _busy) {
        return;
    }
    _busy = busy;
    setText(busy ? _busyLabel : _label);
    setEnabled(!busy);
    _spinner->setVisible(busy);
    // The two labels can differ in width, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

QSize NotesAiButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The fixed part is 4 + 20 + 4 = 28 pixels, to which the icon and the label are added.
    const int width = kAiButtonLeft + kAiButtonPadX * 2 + notes_column_style::kAiIconSize + kAiButtonGap
        + metrics.horizontalAdvance(text());
    const int height = kAiButtonPadY * 2 + std::max(notes_column_style::kAiIconSize, metrics.height());
    return QSize(width, height);
}

void NotesAiButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kAiButtonLeft, 0, 0, 0);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.fillPath(path, QColor::fromRgba(_colors.background));
    const QColor foreground = QColor::fromRgba(_colors.foreground);
    const int iconSize = notes_column_style::kAiIconSize;
    const int iconX = int(box.left()) + kAiButtonPadX;
    // The icon's space stays empty while busy, since the spinner sits there; the label does not
    // move.
    if (!_busy) {
        const QPixmap icon = MaterialIcons::icon({ _glyph, IconStyle::Filled }, foreground).pixmap(iconSize, iconSize);
        painter.drawPixmap(iconX, (height() - iconSize) / 2, icon);
    }
    painter.setPen(foreground);
    painter.setFont(font());
    const QRect textRect(iconX + iconSize + kAiButtonGap, 0, width() - iconX - iconSize - kAiButtonGap, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace kestrine
