/*
 * Wraps the router's output in a new banner, created in the mode that defers watching.
 */
#include "app/app_builder.h"

#include "shared/widgets/offline_banner.h"

#include <QWidget>

namespace kestrine {

OfflineBanner* buildApplicationFrame(ProviderContainer& container, QWidget* routerOutput)
{
    return new OfflineBanner(container, routerOutput, nullptr, OfflineBanner::Watch::Later);
}

} // namespace kestrine
