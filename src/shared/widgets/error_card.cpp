/*
 * Hands its text to a single ErrorLine, which holds the only copy, so a text set through line() is
 * read back here too.
 */
#include "shared/widgets/error_card.h"

#include "core/design_system/tokens/app_colors.h"
#include "shared/widgets/error_line.h"

#include <QVBoxLayout>

namespace kestrine {

ErrorCard::ErrorCard(const QString& text, QWidget* parent)
    : AppCard(parent)
{
    setObjectName(QStringLiteral("errorCard"));
    setBackground(AppColors::color(ColorScheme::light().errorContainer));
    auto* column = new QVBoxLayout(this);
    // The line brings its own margins, so the card adds just a little above and below.
    column->setContentsMargins(0, 4, 0, 4);
    _line = new ErrorLine(text, this);
    column->addWidget(_line);
}

void ErrorCard::setText(const QString& text)
{
    _line->setText(text);
}

QString ErrorCard::text() const
{
    return _line->text();
}

} // namespace kestrine
