#include "app/init_system_proxy.h"

#include "core/network/system_proxy.h"
#include "platform/system_proxy.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcProxy, "kestrine.proxy", QtWarningMsg)

bool& queried()
{
    static bool made = false;
    return made;
}

} // namespace

QCoro::Task<> initSystemProxy(std::shared_ptr<platform::SystemProxy> channel)
{
    if (queried()) {
        co_return;
    }
    queried() = true;
    std::optional<QString> answer;
    try {
        if (!channel) {
            throw std::runtime_error("no handler for the proxy channel");
        }
        answer = co_await channel->getSystemProxy();
    } catch (...) {
        // The proxy only shows up in failure messages; not knowing it is no reason to stop.
        qCDebug(lcProxy) << "the platform did not answer the system proxy query";
        setSystemProxy(std::nullopt);
        co_return;
    }
    if (answer && !answer->isEmpty()) {
        setSystemProxy(*answer);
    }
}

void resetSystemProxyQueryForTesting()
{
    queried() = false;
}

} // namespace kestrine
