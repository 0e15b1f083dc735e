/*
 * Stacks the logo above a spinner in one column; equal stretches at both ends keep the pair
 * vertically centred.
 */
#include "features/auth/presentation/pages/splash_page.h"

#include "core/design_system/tokens/app_colors.h"
#include "features/auth/presentation/widgets/brand_logo.h"
#include "shared/widgets/busy_spinner.h"

#include <QVBoxLayout>

namespace kestrine {

SplashPage::SplashPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("splashPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(32);
    layout->addStretch(1);
    layout->addWidget(new BrandLogo(72, this), 0, Qt::AlignHCenter);
    // The colour comes from the light scheme directly, so the spinner keeps it whatever theme is
    // active.
    layout->addWidget(
        new BusySpinner(36, 4, AppColors::color(ColorScheme::light().primary), this), 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

} // namespace kestrine
