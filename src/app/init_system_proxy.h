#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class SystemProxyText;

namespace platform {
class SystemProxy;
}

// Asks the platform once per run for the system proxy ("getSystemProxy" on the "vellumix/proxy"
// channel) and keeps a non-empty answer in `proxy`; a failure leaves it none. Never fails; later
// calls for the same `proxy` ask nothing.
QCoro::Task<> initSystemProxy(std::shared_ptr<SystemProxyText> proxy, std::shared_ptr<platform::SystemProxy> channel);

} // namespace kestrine
