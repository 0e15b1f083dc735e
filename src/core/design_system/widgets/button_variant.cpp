/*
 * Stores the kind as a dynamic property that style sheet selectors can match.
 */
#include "core/design_system/widgets/button_variant.h"

#include <QAbstractButton>
#include <QStyle>

namespace kestrine {

void setButtonVariant(QAbstractButton* button, ButtonVariant variant)
{
    const char* name = "text";
    switch (variant) {
    case ButtonVariant::Filled:
        name = "filled";
        break;
    case ButtonVariant::Tonal:
        name = "tonal";
        break;
    case ButtonVariant::Outlined:
        name = "outlined";
        break;
    case ButtonVariant::Text:
        name = "text";
        break;
    }
    button->setProperty("variant", QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    // Qt doesn't apply property selectors again when a property changes, so the button is polished
    // anew, after the property is set.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace kestrine
