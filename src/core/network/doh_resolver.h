#pragma once

#include "core/async/clock.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrine {

// Where and how the DNS-over-HTTPS resolvers are asked.
struct DohSettings {
    // Resolvers that answer in JSON, asked in this order; an address ending in "/dns-query" is sent
    // "accept: application/dns-json".
    QList<QUrl> resolvers;
    std::chrono::milliseconds connectLimit { 5000 };
    // From sending the query until the response head.
    std::chrono::milliseconds answerLimit { 6000 };
    // From the response head until the whole body. None by default: only the connect deadline of
    // the request being resolved cuts a body off.
    std::optional<std::chrono::milliseconds> bodyLimit;
    // A resolver body larger than this is refused.
    qint64 maxBodyBytes = 64 * 1024;
};

// The A-record addresses of a JSON resolver answer. Records of other types and data that is no
// address are skipped; a body that is not a JSON object fails with a FormatError.
QList<QHostAddress> parseDohAnswer(const QByteArray& body);

// The resolvers' answers by host name, each until it expires on the clock. One lives in each
// provider container (dohAnswerCacheProvider), so the clients of a run share it and a fresh
// container starts without one.
class DohAnswerCache final {
public:
    // The addresses kept for `host`, unless they expired by `nowMs`.
    std::optional<QList<QHostAddress>> find(const QString& host, qint64 nowMs) const;
    void keep(const QString& host, QList<QHostAddress> addresses, qint64 expiresAtMs);

private:
    struct Entry {
        QList<QHostAddress> addresses;
        qint64 expiresAtMs = 0;
    };
    QHash<QString, Entry> _entries;
};

// Asks the resolvers in order until one gives an address. Answers are kept in the cache for five
// minutes by host name; empty answers are never kept.
class DohResolver final {
public:
    static constexpr std::chrono::seconds kCacheLifetime { 300 };

    DohResolver(DohSettings settings, std::shared_ptr<Clock> clock, std::shared_ptr<DohAnswerCache> cache);

    // The addresses of `host`, or an empty list. Never fails; gives up when `deadline` passes, even
    // in the middle of a resolver's answer.
    QCoro::Task<QList<QHostAddress>> lookup(QString host, ClockDeadline deadline = {});

    // The query address for `host` at `resolver`.
    static QUrl queryUrl(const QUrl& resolver, const QString& host);

private:
    QCoro::Task<QList<QHostAddress>> ask(QUrl resolver, QString host, ClockDeadline deadline);

    DohSettings _settings;
    std::shared_ptr<Clock> _clock;
    std::shared_ptr<DohAnswerCache> _cache;
};

} // namespace kestrine
