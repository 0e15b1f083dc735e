#include "core/network/host_resolution.h"

#include "core/config/app_config.h"
#include "core/network/http_exception.h"
#include "core/network/system_proxy.h"

#include <QHostInfo>

#include <qcoro/qcorosignal.h>

namespace kestrine {

namespace {

// The public DNS-over-HTTPS resolvers, by address so that they can be reached when the system
// resolver cannot resolve anything.
const char* const kResolvers[] = {
    "https://223.5.5.5/resolve",
    "https://8.8.8.8/resolve",
    "https://1.1.1.1/dns-query",
};

// The fixed address of the service's host, the host of the built-in API address (never of an
// address a run was pointed to instead). The one place to change when the service moves.
const char* const kServiceAddress = "203.0.113.80";

std::chrono::milliseconds bounded(std::chrono::milliseconds limit, const ClockDeadline& deadline)
{
    const auto remaining = deadline.remaining();
    return remaining ? std::min(limit, *remaining) : limit;
}

} // namespace

// Carries the answer of QHostInfo's callback to the waiting coroutine.
class HostLookupWaiter final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void finished(const QHostInfo& info);
};

QCoro::Task<QList<QHostAddress>> lookupWithSystemResolver(QString host, std::chrono::milliseconds limit)
{
    auto waiter = std::make_unique<HostLookupWaiter>();
    HostLookupWaiter* raw = waiter.get();
    const int id = QHostInfo::lookupHost(host, raw, [raw](const QHostInfo& info) { Q_EMIT raw->finished(info); });
    auto waiting = qCoro(raw, &HostLookupWaiter::finished, limit);
    const std::optional<QHostInfo> info = co_await std::move(waiting);
    if (!info) {
        QHostInfo::abortHostLookup(id);
        co_return QList<QHostAddress>();
    }
    if (info->error() != QHostInfo::NoError) {
        co_return QList<QHostAddress>();
    }
    co_return info->addresses();
}

HostResolutionSettings HostResolutionSettings::defaults()
{
    HostResolutionSettings settings;
    for (const char* resolver : kResolvers) {
        settings.doh.resolvers.append(QUrl(QString::fromLatin1(resolver)));
    }
    settings.pinnedAddresses.insert(AppConfig::builtInApiBaseUrl().host(), { QString::fromLatin1(kServiceAddress) });
    settings.pinnedAddresses.insert(QStringLiteral("localhost"), { QStringLiteral("127.0.0.1") });
    return settings;
}

HostResolver::HostResolver(HostResolutionSettings settings, std::shared_ptr<Clock> clock,
    std::shared_ptr<DohAnswerCache> cache, std::shared_ptr<SystemProxyText> proxy)
    : _settings(std::move(settings))
    , _clock(clock)
    , _doh(_settings.doh, std::move(clock), std::move(cache))
    , _proxy(proxy ? std::move(proxy) : std::make_shared<SystemProxyText>())
{
}

QString HostResolver::lookupFailureMessage(const QString& host, const std::optional<QString>& proxy)
{
    const QString proxyText = proxy && !proxy->isEmpty() ? withoutCredentials(*proxy) : QStringLiteral("none");
    return QStringLiteral("Failed host lookup: ") + host
        + QStringLiteral(" (system DNS, DoH and pinned IP all failed; proxy detected: ") + proxyText
        + QStringLiteral(")");
}

QHostAddress HostResolver::choose(const QList<QHostAddress>& addresses)
{
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            return address;
        }
    }
    return addresses.value(0);
}

QCoro::Task<ResolvedHost> HostResolver::resolve(QUrl url, ClockDeadline deadline, std::chrono::milliseconds limit)
{
    const QString host = url.host();
    if (QHostAddress().setAddress(host)) {
        co_return ResolvedHost {}; // an address needs no lookup
    }
    const auto failedUntil = _systemFailedUntil.constFind(host);
    if (failedUntil == _systemFailedUntil.constEnd() || _clock->nowMs() >= *failedUntil) {
        const std::chrono::milliseconds systemLimit = bounded(_settings.systemLookupLimit, deadline);
        auto systemLookup = _settings.systemLookup(host, systemLimit);
        const QList<QHostAddress> system = co_await std::move(systemLookup);
        if (!system.isEmpty()) {
            _systemFailedUntil.remove(host);
            // Qt keeps this answer in its own cache, so the connection by name does not ask again.
            co_return ResolvedHost {};
        }
        // A lookup cut short by the deadline says little about the system resolver.
        if (systemLimit == _settings.systemLookupLimit) {
            _systemFailedUntil.insert(host, _clock->nowMs() + _settings.systemFailureMemory.count());
        }
    }
    if (deadline.hasExpired()) {
        throw HttpException::timeout(HttpErrorKind::connectionTimeout, url, limit);
    }
    auto dohLookup = _doh.lookup(host, deadline);
    QList<QHostAddress> addresses = co_await std::move(dohLookup);
    if (addresses.isEmpty() && deadline.hasExpired()) {
        throw HttpException::timeout(HttpErrorKind::connectionTimeout, url, limit);
    }
    if (addresses.isEmpty()) {
        for (const QString& text : _settings.pinnedAddresses.value(host)) {
            QHostAddress address;
            if (!address.setAddress(text)) {
                throw HttpException(HttpErrorKind::connectionError,
                    QStringLiteral("Invalid pinned address \"%1\" for %2").arg(text, host), url);
            }
            addresses.append(address);
        }
    }
    if (addresses.isEmpty()) {
        throw HttpException(HttpErrorKind::connectionError, lookupFailureMessage(host, _proxy->text()), url);
    }
    co_return ResolvedHost { choose(addresses) };
}

} // namespace kestrine

#include "host_resolution.moc"
