/*
 * Forwards the notebook screens' label and centring helpers to the shared widget functions,
 * passing the arguments through unchanged.
 */
#include "features/notebooks/presentation/notebook_text.h"

#include "shared/widgets/plain_label.h"

namespace kestrine {

QLabel* notebookTextLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent)
{
    return plainLabel(text, role, color, parent);
}

QWidget* notebookCentered(QWidget* child, QWidget* parent)
{
    return centeredBox(child, parent);
}

} // namespace kestrine
