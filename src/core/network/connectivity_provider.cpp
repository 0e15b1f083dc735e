/*
 * Turns the platform's connection report into a stream of yes or no. The builder hooks the change
 * signal first and only then asks for the current state, so a change during the check is not
 * missed. Both paths go through the same test and into the same sink, and share one flag that
 * decides whether the check's answer still counts.
 */
#include "core/network/connectivity_provider.h"

#include "core/errors/app_failure.h"
#include "core/platform/platform_providers.h"

#include <QPointer>

namespace kestrine {

namespace {

// Shared between the first check and the change stream: a change that arrives while the check is
// still out is newer than the check's answer, which is then dropped.
struct ConnectivityWatch {
    bool changeSeen = false;
};

// Takes its arguments by value, so they live in the coroutine's frame while the check is out. The
// builder does not await this task, which is why failures go to the sink.
QCoro::Task<> askCurrentConnectivity(std::shared_ptr<platform::Connectivity> connectivity, StreamSink<bool> sink,
                                     std::shared_ptr<ConnectivityWatch> watch)
{
    try {
        QCoro::Task<QList<platform::ConnectivityResult>> check = connectivity->check();
        const QList<platform::ConnectivityResult> results = co_await std::move(check);
        if (!watch->changeSeen) {
            sink.add(isNetworkAvailable(results));
        }
    } catch (...) {
        if (!watch->changeSeen) {
            sink.addError(std::current_exception());
        }
    }
}

} // namespace

bool isNetworkAvailable(const QList<platform::ConnectivityResult>& results)
{
    return !results.contains(platform::ConnectivityResult::none);
}

void buildNetworkAvailable(Ref& ref, StreamSink<bool> sink)
{
    std::shared_ptr<platform::Connectivity> connectivity = ref.watch(connectivityProvider);
    if (!connectivity) {
        sink.addError(std::make_exception_ptr(StateError(QStringLiteral("无法获取网络状态"))));
        return;
    }
    auto watch = std::make_shared<ConnectivityWatch>();
    auto* context = new QObject();
    QObject::connect(connectivity.get(), &platform::Connectivity::changed, context,
                     [sink, watch](const QList<platform::ConnectivityResult>& results) {
                         watch->changeSeen = true;
                         sink.add(isNetworkAvailable(results));
                     });
    // Deleting the context object cuts the signal connection, so the lambda no longer runs after
    // disposal.
    ref.onDispose([context]() { delete context; });
    askCurrentConnectivity(connectivity, sink, watch);
}

} // namespace kestrine
