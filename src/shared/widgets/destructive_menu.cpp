/*
 * Marks actions with a dynamic property and recolours the style option of the marked ones when the
 * menu prepares it.
 */
#include "shared/widgets/destructive_menu.h"

#include "core/design_system/tokens/app_colors.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace kestrine {

namespace {

constexpr const char* kDestructiveProperty = "kestrineDestructive";

} // namespace

void DestructiveMenu::markDestructive(QAction* action, bool destructive)
{
    action->setProperty(kDestructiveProperty, destructive);
}

bool DestructiveMenu::isDestructive(const QAction* action)
{
    // A property that was never set converts to false, so unmarked actions are ordinary entries.
    return action && action->property(kDestructiveProperty).toBool();
}

void DestructiveMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    AppMenu::initStyleOption(option, action);
    if (isDestructive(action)) {
        const QColor red = AppColors::color(ColorScheme::light().error);
        // Which role colours the text depends on the style and the entry's state, so all four are
        // set.
        for (const QPalette::ColorRole role :
            { QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText }) {
            option->palette.setColor(role, red);
        }
    }
}

} // namespace kestrine
