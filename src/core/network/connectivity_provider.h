#pragma once

#include "core/providers/providers.h"
#include "platform/connectivity.h"

#include <QList>

namespace kestrine {

// Whether a list of active connection kinds counts as a network: yes unless it holds "none" (an
// empty list counts as available).
bool isNetworkAvailable(const QList<platform::ConnectivityResult>& results);

void buildNetworkAvailable(Ref& ref, StreamSink<bool> sink);

// Whether the machine has a network: the platform's current answer, then each change it reports.
// Loading until the first answer; an error when the platform check fails or there is no platform
// service. Kept for the run once first used.
inline const StreamProvider<bool> networkAvailableProvider(buildNetworkAvailable);

} // namespace kestrine
