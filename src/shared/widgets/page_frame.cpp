#include "shared/widgets/page_frame.h"

#include "core/design_system/tokens/app_colors.h"
#include "shared/widgets/page_app_bar.h"

#include <QVBoxLayout>

namespace kestrine {

QVBoxLayout* setupPageFrame(QWidget* page, const QString& objectName, const QString& title, Navigator* navigator)
{
    page->setObjectName(objectName);
    page->setAutoFillBackground(true);
    QPalette background = page->palette();
    background.setColor(QPalette::Window, AppColors::color(AppColors::kPageBackground));
    page->setPalette(background);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageAppBar(title, navigator, page));
    return column;
}

} // namespace kestrine
