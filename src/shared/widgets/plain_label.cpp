#include "shared/widgets/plain_label.h"

#include "core/design_system/tokens/app_colors.h"

#include <QLabel>

namespace kestrine {

QLabel* plainLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTypography::font(role));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::color(color));
    label->setPalette(palette);
    return label;
}

} // namespace kestrine
