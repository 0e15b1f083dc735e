/*
 * Gives the community screens their own names for the shared label, icon and centred-column
 * helpers, passing the arguments on unchanged, so the look is decided in the shared helpers.
 */
#include "features/community/presentation/community_widgets.h"

#include "shared/widgets/styled_label.h"

namespace kestrine {

QLabel* communityLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent)
{
    return styledLabel(text, role, color, parent);
}

QLabel* communityIcon(char16_t glyph, int size, QRgb color, QWidget* parent)
{
    return iconLabel(glyph, size, color, parent);
}

QWidget* communityCentered(std::initializer_list<QWidget*> children, QWidget* parent, int spacing)
{
    return centeredColumn(children, parent, spacing);
}

} // namespace kestrine
