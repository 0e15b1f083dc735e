#include "shared/widgets/error_card.h"

#include "core/design_system/tokens/app_colors.h"
#include "shared/widgets/styled_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

ErrorCard::ErrorCard(const QString& text, QWidget* parent)
    : AppCard(parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    setObjectName(QStringLiteral("errorCard"));
    setBackground(AppColors::color(scheme.errorContainer));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    _label = styledLabel(text, AppTypography::Role::BodyMedium, scheme.onErrorContainer, this);
    _label->setWordWrap(true);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(_label);
}

void ErrorCard::setText(const QString& text)
{
    _label->setText(text);
}

QString ErrorCard::text() const
{
    return _label->text();
}

} // namespace kestrine
