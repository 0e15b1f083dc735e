#include "features/notebooks/presentation/notebook_text.h"

#include "core/design_system/tokens/app_colors.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

QLabel* notebookTextLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTypography::font(role));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::color(color));
    label->setPalette(palette);
    return label;
}

QWidget* notebookCentered(QWidget* child, QWidget* parent)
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
