/*
 * Resolves host names through DNS-over-HTTPS. A lookup first tries the cache, then asks the
 * configured resolvers one after another; each query is a bounded HTTP transfer whose JSON body is
 * parsed into addresses. A resolver that fails and one that knows no address both come back as an
 * empty list, which sends the lookup on to the next. Only a non-empty answer is cached.
 */
#include "core/network/doh_resolver.h"

#include "core/errors/app_failure.h"
#include "core/json/json.h"
#include "core/network/transfer.h"

#include <QHash>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace kestrine {

namespace {
// The default level is info, so the debug messages below appear only when a logging rule turns
// them on.
Q_LOGGING_CATEGORY(lcDoh, "kestrine.network.doh", QtInfoMsg)
}

QList<QHostAddress> parseDohAnswer(const QByteArray& body)
{
    const Json answer = json::parse(body);
    if (!answer.is_object()) {
        throw FormatError(QStringLiteral("The resolver's answer is not a JSON object."));
    }
    QList<QHostAddress> addresses;
    const Json* records = json::readArray(answer, "Answer");
    if (!records) {
        return addresses;
    }
    for (const Json& record : *records) {
        const Json* type = json::find(record, "type");
        const Json* data = json::find(record, "data");
        // Type 1 is an A record. An answer for an alias also lists CNAME records (type 5), whose
        // data is a name, and these are passed over.
        if (!type || !type->is_number() || type->get<double>() != 1 || !data) {
            continue;
        }
        QHostAddress address;
        if (address.setAddress(json::valueAsText(*data).value_or(QString()))) {
            addresses.append(address);
        }
    }
    return addresses;
}

std::optional<QList<QHostAddress>> DohAnswerCache::find(const QString& host, qint64 nowMs) const
{
    const auto it = _entries.constFind(host);
    // An entry still counts in its last millisecond: one that expires at 301000 is returned at
    // 301000 and refused at 301001. Expired entries stay in the table until a new answer for the
    // host replaces them.
    if (it == _entries.constEnd() || nowMs > it->expiresAtMs) {
        return std::nullopt;
    }
    return it->addresses;
}

void DohAnswerCache::keep(const QString& host, QList<QHostAddress> addresses, qint64 expiresAtMs)
{
    _entries.insert(host, Entry { std::move(addresses), expiresAtMs });
}

DohResolver::DohResolver(DohSettings settings, std::shared_ptr<Clock> clock, std::shared_ptr<DohAnswerCache> cache)
    : _settings(std::move(settings))
    , _clock(std::move(clock))
    , _cache(cache ? std::move(cache) : std::make_shared<DohAnswerCache>())
{
}

// Items already in the resolver's query are kept, so a path /resolve becomes
// /resolve?name=HOST&type=A.
QUrl DohResolver::queryUrl(const QUrl& resolver, const QString& host)
{
    QUrl url = resolver;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("name"), host);
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("A"));
    url.setQuery(query);
    return url;
}

QCoro::Task<QList<QHostAddress>> DohResolver::lookup(QString host, ClockDeadline deadline)
{
    if (std::optional<QList<QHostAddress>> kept = _cache->find(host, _clock->nowMs())) {
        co_return *kept;
    }
    for (const QUrl& resolver : _settings.resolvers) {
        if (deadline.hasExpired()) {
            break;
        }
        auto asking = ask(resolver, host, deadline);
        const QList<QHostAddress> addresses = co_await std::move(asking);
        if (!addresses.isEmpty()) {
            const auto lifetime = std::chrono::duration_cast<std::chrono::milliseconds>(kCacheLifetime);
            // The time is read again after the wait, so the 300 seconds (300000 ms) run from the
            // arrival of the answer, whatever lifetime its records state. Lookups of one host that
            // overlap each ask, since nothing is cached before this point.
            _cache->keep(host, addresses, _clock->nowMs() + lifetime.count());
            co_return addresses;
        }
    }
    co_return QList<QHostAddress>();
}

QCoro::Task<QList<QHostAddress>> DohResolver::ask(QUrl resolver, QString host, ClockDeadline deadline)
{
    // Each query has its own short-lived connection, closed afterwards.
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(queryUrl(resolver, host));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (resolver.path().endsWith(QLatin1String("/dns-query"))) {
        request.setRawHeader("accept", "application/dns-json");
    }
    acceptBoundedEncodings(request);

    TransferWatchOptions watch(_settings.maxBodyBytes);
    watch.clock = _clock;
    watch.limits.connect = _settings.connectLimit;
    watch.limits.receive = _settings.answerLimit;
    watch.limits.bodyAfterHead = _settings.bodyLimit;
    // The deadline cuts every phase short, the body included.
    watch.deadline = deadline;
    auto transfer = runTransfer(manager->get(request), watch);
    const TransferOutcome outcome = co_await std::move(transfer);

    // Any cut, undecodable or non-2xx transfer counts as no answer; lookup then moves on instead
    // of failing.
    if (outcome.error != QNetworkReply::NoError || outcome.timedOut || outcome.bodyTooLarge || outcome.bodyCut
        || !outcome.undecodable.isEmpty() || outcome.statusCode < 200 || outcome.statusCode > 299) {
        qCDebug(lcDoh) << "resolver" << resolver.host() << "failed:" << outcome.statusCode << outcome.errorString;
        co_return QList<QHostAddress>();
    }
    try {
        co_return parseDohAnswer(outcome.body);
    } catch (const std::exception&) {
        qCDebug(lcDoh) << "resolver" << resolver.host() << "gave an answer that is not JSON";
    }
    co_return QList<QHostAddress>();
}

} // namespace kestrine
