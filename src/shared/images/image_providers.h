#pragma once

#include "core/providers/providers.h"
#include "shared/images/network_image_loader.h"

#include <memory>

namespace kestrine {

// The picture loader of the run, over a plain client with the shared client's time limits on the
// run's clock.
std::shared_ptr<NetworkImageLoader> buildNetworkImageLoader(Ref& ref);
inline const Provider<std::shared_ptr<NetworkImageLoader>> networkImageLoaderProvider(buildNetworkImageLoader);

} // namespace kestrine
