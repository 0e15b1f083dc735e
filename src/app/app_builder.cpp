#include "app/app_builder.h"

#include "shared/widgets/offline_banner.h"

#include <QWidget>

namespace kestrine {

QWidget* buildApplicationFrame(ProviderContainer& container, QWidget* routerOutput)
{
    return new OfflineBanner(container, routerOutput);
}

} // namespace kestrine
