/*
 * Builds the whole page once, in the constructor: a bar on top, then the page name and one line
 * per argument between two equal stretches, which keep the text in the middle of the space left
 * below the bar.
 */
#include "features/tablet/presentation/tablet_placeholder_page.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "shared/widgets/page_app_bar.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

TabletPlaceholderPage::TabletPlaceholderPage(
    QString pageName, PageContext context, Arguments arguments, QWidget* parent)
    : QWidget(parent)
    , _pageName(std::move(pageName))
    , _arguments(std::move(arguments))
{
    setObjectName(_pageName);
    // The window colour set below is painted only with this on; a plain child widget otherwise
    // lets its parent show through.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, AppColors::color(AppColors::kPageBackground));
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new PageAppBar(QString(), context.navigator, this));
    column->addStretch(1);
    auto* title = new QLabel(_pageName, this);
    // A label guesses its format by default, so text that looks like markup would be rendered
    // instead of shown as it is.
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppTypography::font(AppTypography::Role::TitleMedium));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // Lines follow the order given, and a repeated name gets a line of its own.
    for (const auto& [name, value] : _arguments) {
        auto* line = new QLabel(name + QStringLiteral(": ") + value, this);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setFont(AppTypography::font(AppTypography::Role::BodySmall));
        line->setAlignment(Qt::AlignCenter);
        QPalette linePalette = line->palette();
        linePalette.setColor(QPalette::WindowText, AppColors::color(ColorScheme::light().onSurfaceVariant));
        line->setPalette(linePalette);
        column->addWidget(line);
    }
    column->addStretch(1);
}

} // namespace kestrine
