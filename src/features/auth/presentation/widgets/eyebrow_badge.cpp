/*
 * Lays out an icon label and a text label in a row on a rounded background that comes entirely
 * from a style sheet, so there is no paint code here.
 */
#include "features/auth/presentation/widgets/eyebrow_badge.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/auth/presentation/auth_style.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrine {

namespace {
const QString kBadgeText = QStringLiteral("让每一次阅读都有沉淀");
}

EyebrowBadge::EyebrowBadge(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("eyebrowBadge"));
    // A plain QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The selectors match the object name set above, so renaming it would drop the styling. The
    // labels are made transparent to let the rounded ground show through.
    setStyleSheet(QStringLiteral("#eyebrowBadge { background: %1; border-radius: %2px; }"
                                 "#eyebrowBadge QLabel { color: %3; background: transparent; }")
                      .arg(AppColors::css(auth_style::kBadgeGround))
                      .arg(auth_style::kBadgeRadius)
                      .arg(AppColors::css(auth_style::kBrand)));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 5, 14, 5);
    layout->setSpacing(6);
    auto* icon = new QLabel(QString(QChar(icons::kAutoAwesome)), this);
    icon->setFont(MaterialIcons::font(IconStyle::Filled, 14));
    layout->addWidget(icon);
    auto* text = new QLabel(kBadgeText, this);
    QFont font = AppTypography::font(AppTypography::Role::LabelMedium);
    font.setWeight(QFont::DemiBold);
    text->setFont(font);
    layout->addWidget(text);
    // Keeps the pill at the size of its content when the surrounding layout has room to spare.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace kestrine
