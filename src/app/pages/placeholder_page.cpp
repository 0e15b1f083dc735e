/*
 * Builds a vertically centred column with the page's name and one "name: value" line for each
 * argument, in the order given. The arguments are kept so that argument() can look them up later.
 */
#include "app/pages/placeholder_page.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

PlaceholderPage::PlaceholderPage(const QString& pageName, Arguments arguments, QWidget* parent)
    : QWidget(parent)
    , _pageName(pageName)
    , _arguments(std::move(arguments))
{
    setObjectName(pageName);
    // Without this the widget would not paint its Window colour, and whatever lies behind the page
    // would show through.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::color(AppColors::kPageBackground));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addStretch(1);

    auto* title = new QLabel(pageName, this);
    title->setObjectName(QStringLiteral("placeholderName"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppTypography::font(AppTypography::Role::TitleMedium));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    // Reads the member because the parameter was moved from in the initialiser list.
    for (const auto& [name, value] : _arguments) {
        auto* line = new QLabel(name + QStringLiteral(": ") + value, this);
        // Keeps a value that contains markup visible as it was given.
        line->setTextFormat(Qt::PlainText);
        line->setFont(AppTypography::font(AppTypography::Role::BodySmall));
        line->setAlignment(Qt::AlignCenter);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPalette linePalette = line->palette();
        linePalette.setColor(QPalette::WindowText, AppColors::color(ColorScheme::light().onSurfaceVariant));
        line->setPalette(linePalette);
        layout->addWidget(line);
    }
    layout->addStretch(1);
}

// Searches from the front, so the first of two equal names wins: with id=7 and then id=9, "id"
// gives 7. An empty result can also mean that the argument is there with an empty value.
QString PlaceholderPage::argument(const QString& name) const
{
    for (const auto& [key, value] : _arguments) {
        if (key == name) {
            return value;
        }
    }
    return QString();
}

} // namespace kestrine
