/*
 * Makes flat tool buttons from a glyph and a tooltip; the menu variant starts from the plain
 * button and adds a popup to it.
 */
#include "shared/widgets/icon_button.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"

#include <QMenu>
#include <QToolButton>

namespace kestrine {

QToolButton* iconButton(char16_t glyph, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    button->setIcon(
        MaterialIcons::icon({ glyph, IconStyle::Filled }, AppColors::color(ColorScheme::light().onSurfaceVariant)));
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton* iconMenuButton(char16_t glyph, const QString& tooltip, QMenu* menu, QWidget* parent)
{
    QToolButton* button = iconButton(glyph, tooltip, parent);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    // QToolButton::setMenu does not take ownership, so the menu is made a child of the button and
    // is deleted with it. Passing the window flags again keeps it a popup, as setParent without
    // them would turn it into an embedded widget.
    menu->setParent(button, menu->windowFlags());
    button->setMenu(menu);
    return button;
}

} // namespace kestrine
