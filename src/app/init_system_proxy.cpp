/*
 * Fetches the system proxy text in a coroutine that takes both shared pointers by value, so its
 * frame keeps them alive across the wait.
 */
#include "app/init_system_proxy.h"

#include "core/network/system_proxy.h"
#include "platform/system_proxy.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcProxy, "kestrine.proxy", QtWarningMsg)

} // namespace

QCoro::Task<> initSystemProxy(std::shared_ptr<SystemProxyText> proxy, std::shared_ptr<platform::SystemProxy> channel)
{
    if (proxy->wasQueried()) {
        co_return;
    }
    // Marked before the wait, so a second call made while the answer is pending returns at once.
    proxy->markQueried();
    std::optional<QString> answer;
    try {
        if (!channel) {
            // Caught just below, so a null channel ends the same way as a failed query.
            throw std::runtime_error("no handler for the proxy channel");
        }
        QCoro::Task<std::optional<QString>> asking = channel->getSystemProxy();
        answer = co_await std::move(asking);
    } catch (...) {
        // The proxy only shows up in failure messages; not knowing it is no reason to stop.
        qCDebug(lcProxy) << "the platform did not answer the system proxy query";
        proxy->setText(std::nullopt);
        co_return;
    }
    if (answer && !answer->isEmpty()) {
        proxy->setText(*answer);
    }
}

} // namespace kestrine
