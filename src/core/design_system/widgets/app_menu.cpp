/*
 * Styles a QMenu by a style sheet built from the colour scheme, and corrects by code what the
 * sheet leaves: the window's corners and the text colour of the selected entry.
 */
#include "core/design_system/widgets/app_menu.h"

#include "core/design_system/tokens/app_colors.h"

#include <QPainterPath>
#include <QRegion>
#include <QStyleOptionMenuItem>

namespace kestrine {

namespace {

QString appMenuStyleSheet()
{
    const ColorScheme& scheme = ColorScheme::light();
    // The first arg() fills %1 and both places of %2; each later call takes the lowest number
    // left, so the radius must come before the tint.
    return QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: %3px; padding: 6px 0px; }"
                          "QMenu::item { padding: 8px 28px 8px 14px; margin: 0px 6px; border-radius: 6px;"
                          " background: transparent; }"
                          "QMenu::item:selected { background: %4; }"
                          "QMenu::separator { height: 1px; background: %2; margin: 6px 12px; }"
                          "QMenu::icon { padding-left: 8px; }")
        .arg(AppColors::css(scheme.surface), AppColors::css(scheme.outlineVariant))
        .arg(AppMenu::kRadius)
        .arg(AppColors::css(AppColors::withOpacity(scheme.onSurface, 0.08)));
}

} // namespace

AppMenu::AppMenu(QWidget* parent)
    : QMenu(parent)
{
    setStyleSheet(appMenuStyleSheet());
}

AppMenu* AppMenu::addAppMenu(const QIcon& icon, const QString& title)
{
    // The parent owns the submenu, since addMenu() doesn't take ownership.
    auto* menu = new AppMenu(this);
    menu->setIcon(icon);
    menu->setTitle(title);
    addMenu(menu);
    return menu;
}

void AppMenu::resizeEvent(QResizeEvent* event)
{
    QMenu::resizeEvent(event);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // A mask fits one size only, so each resize cuts it again, with the radius the style sheet
    // uses.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void AppMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // Must follow the base call, which fills in the option's palette.
    option->palette.setColor(QPalette::HighlightedText, option->palette.color(QPalette::Text));
}

} // namespace kestrine
