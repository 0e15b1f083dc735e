#include "shared/widgets/plain_label.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/text_label.h"
#include "shared/widgets/styled_label.h"

#include <QLabel>

namespace kestrine {

QLabel* plainLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent)
{
    return textLabel(text, role, AppColors::color(color), parent);
}

QWidget* centeredBox(QWidget* child, QWidget* parent)
{
    // The shared centred column: a wrapping label takes the whole width and the height of its lines
    // (centred alone it was squeezed to its hint and its lines were cut).
    return centeredColumn({ child }, parent);
}

} // namespace kestrine
