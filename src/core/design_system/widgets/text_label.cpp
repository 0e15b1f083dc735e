/*
 * Builds plain-text labels and colours them through their palette.
 */
#include "core/design_system/widgets/text_label.h"

#include <QLabel>

namespace kestrine {

QLabel* textLabel(const QString& text, AppTypography::Role role, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel's default format guesses, and would render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTypography::font(role));
    label->setWordWrap(true);
    setLabelColor(label, color);
    return label;
}

void setLabelColor(QLabel* label, const QColor& color)
{
    // Edits a copy of the palette, so only the text's role changes.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace kestrine
