/*
 * Paints the page ground and gives the whole area, without margins, to a single MaterialCenterTab,
 * which gets the page context.
 */
#include "features/home/presentation/home_page.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/fill_background.h"
#include "features/home/presentation/material_center_tab.h"

#include <QVBoxLayout>

namespace kestrine {

HomePage::HomePage(PageContext context, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HomePage"));
    fillBackground(this, AppColors::color(AppColors::kPageBackground));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // A child of the page, so Qt deletes it together with the page.
    _centre = new MaterialCenterTab(context, this);
    column->addWidget(_centre);
}

} // namespace kestrine
