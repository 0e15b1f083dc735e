#include "shared/widgets/styled_label.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/text_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

QLabel* styledLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent)
{
    // The same label as textLabel(), on one line unless the caller lets it wrap.
    QLabel* label = textLabel(text, role, AppColors::color(color), parent);
    label->setWordWrap(false);
    return label;
}

QLabel* iconLabel(char16_t glyph, int size, QRgb color, QWidget* parent)
{
    auto* label = new QLabel(QString(QChar(glyph)), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(MaterialIcons::font(IconStyle::Filled, size));
    label->setAlignment(Qt::AlignCenter);
    setLabelColor(label, AppColors::color(color));
    // A style sheet of an ancestor (a styled button or box holding the icon) would take the
    // palette's colour away; the label's own sheet keeps it.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(color)));
    return label;
}

QWidget* centeredColumn(std::initializer_list<QWidget*> children, QWidget* parent, int spacing)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(spacing);
    column->addStretch(1);
    for (QWidget* child : children) {
        child->setParent(box);
        // A wrapping label takes the whole width (centring it would squeeze it to one word per
        // line and cut its height); its lines are centred instead. So does any child whose height
        // follows its width (an error line, which centres itself).
        auto* label = qobject_cast<QLabel*>(child);
        if (label && label->wordWrap()) {
            label->setAlignment(Qt::AlignCenter);
            column->addWidget(label);
        } else if (child->hasHeightForWidth()) {
            column->addWidget(child);
        } else {
            column->addWidget(child, 0, Qt::AlignHCenter);
        }
    }
    column->addStretch(1);
    return box;
}

} // namespace kestrine
