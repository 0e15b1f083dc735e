#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

namespace platform {
class SystemProxy;
}

// Asks the platform once per process for the system proxy ("getSystemProxy" on the "vellumix/proxy"
// channel) and keeps a non-empty answer as systemProxy(); a failure leaves it none. Never fails;
// later calls ask nothing.
QCoro::Task<> initSystemProxy(std::shared_ptr<platform::SystemProxy> channel);

// Forgets that the query was made (tests only).
void resetSystemProxyQueryForTesting();

} // namespace kestrine
