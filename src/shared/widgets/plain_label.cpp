#include "shared/widgets/plain_label.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/text_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

QLabel* plainLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent)
{
    return textLabel(text, role, AppColors::color(color), parent);
}

QWidget* centeredBox(QWidget* child, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    child->setParent(box);
    layout->addWidget(child, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return box;
}

} // namespace kestrine
