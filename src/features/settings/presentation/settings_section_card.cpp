/*
 * Builds the card's fixed frame once, in the constructor: a header row with an optional icon and
 * the title, then an empty column that body() hands to a section to fill.
 */
#include "features/settings/presentation/settings_section_card.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/settings/presentation/settings_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

SettingsSectionCard::SettingsSectionCard(const QString& title, char16_t glyph, QWidget* parent)
    : AppCard(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    // A zero glyph adds no icon label at all, so the title then starts at the card's left margin.
    if (glyph != 0) {
        auto* icon = new QLabel(this);
        icon->setPixmap(MaterialIcons::icon({ glyph, IconStyle::Filled }, settings_style::accent()).pixmap(22, 22));
        header->addWidget(icon);
    }
    _title = new QLabel(title, this);
    _title->setFont(AppTypography::font(AppTypography::Role::TitleMedium));
    header->addWidget(_title, 1);
    layout->addLayout(header);
    _body = new QVBoxLayout();
    _body->setSpacing(12);
    layout->addLayout(_body);
}

} // namespace kestrine
