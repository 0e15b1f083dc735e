/*
 * Prepares an empty page widget as a column without margins, with the app bar as its first item.
 */
#include "shared/widgets/page_frame.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/fill_background.h"
#include "shared/widgets/page_app_bar.h"

#include <QVBoxLayout>

namespace kestrine {

QVBoxLayout* setupPageFrame(QWidget* page, const QString& objectName, const QString& title, Navigator* navigator)
{
    page->setObjectName(objectName);
    fillBackground(page, AppColors::color(AppColors::kPageBackground));
    // Becomes the page's own layout, so the page must not have one yet; Qt refuses a second.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageAppBar(title, navigator, page));
    return column;
}

} // namespace kestrine
