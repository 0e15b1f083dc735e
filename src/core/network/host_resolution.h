#pragma once

#include "core/async/clock.h"
#include "core/network/doh_resolver.h"

#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class SystemProxyText;

// Asks the operating system for the addresses of a host, giving up after `limit`; failures and
// the limit give an empty list.
using SystemHostLookup = std::function<QCoro::Task<QList<QHostAddress>>(QString host, std::chrono::milliseconds limit)>;

QCoro::Task<QList<QHostAddress>> lookupWithSystemResolver(QString host, std::chrono::milliseconds limit);

// The settings of the shared client's host resolution.
struct HostResolutionSettings {
    DohSettings doh;
    // Fixed IPv4 addresses by host name, the last resort.
    QHash<QString, QStringList> pinnedAddresses;
    std::chrono::milliseconds systemLookupLimit { 5000 };
    // A host the system resolver gave nothing for is not put to it again for this long. A
    // kept-alive connection is reused for about as long, so the system is still asked about once
    // per new connection, and a network whose resolver times out does not cost every request the
    // whole lookup limit.
    std::chrono::milliseconds systemFailureMemory { 15000 };
    SystemHostLookup systemLookup = lookupWithSystemResolver;

    // The public resolvers and the built-in table of this build.
    static HostResolutionSettings defaults();
};

// How a request reaches its host: by name through the system resolver, or at an address found by
// our own lookup, with TLS still checked against the host name.
struct ResolvedHost {
    std::optional<QHostAddress> pinnedAddress;
};

// Resolves the host of a request: the system resolver first, then the DNS-over-HTTPS resolvers,
// then the built-in table; among several addresses the first IPv4 one is taken. Every step is
// bounded by the deadline of the connection being opened.
class HostResolver final {
public:
    // `proxy` is quoted in the failure message of a host nobody could resolve.
    HostResolver(HostResolutionSettings settings, std::shared_ptr<Clock> clock, std::shared_ptr<DohAnswerCache> cache,
        std::shared_ptr<SystemProxyText> proxy);

    // Throws HttpException: a connection error "Failed host lookup: ..." when nothing resolves
    // the host, a connection timeout when `deadline` passes first (`limit` is the whole limit).
    QCoro::Task<ResolvedHost> resolve(QUrl url, ClockDeadline deadline, std::chrono::milliseconds limit);

    // The message of a host that nobody could resolve, naming the system proxy without credentials.
    static QString lookupFailureMessage(const QString& host, const std::optional<QString>& proxy);
    // The first IPv4 address of the list, else the first address.
    static QHostAddress choose(const QList<QHostAddress>& addresses);

private:
    HostResolutionSettings _settings;
    std::shared_ptr<Clock> _clock;
    DohResolver _doh;
    std::shared_ptr<SystemProxyText> _proxy;
    // Until when (on the clock) the system resolver is skipped, by host name.
    QHash<QString, qint64> _systemFailedUntil;
};

} // namespace kestrine
