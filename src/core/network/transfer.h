#pragma once

#include "core/async/clock.h"
#include "core/network/http_exception.h"
#include "core/network/http_types.h"

#include <QList>
#include <QNetworkReply>
#include <QSslError>

#include <qcoro/qcorotask.h>

class QIODevice;
class QNetworkRequest;

namespace kestrine {

// How one reply is watched while it runs.
struct TransferWatchOptions {
    // Every transfer states how much of a body it takes: there is no "no cap".
    explicit TransferWatchOptions(qint64 maxBodyBytes)
        : maxBodyBytes(maxBodyBytes)
    {
    }

    // The clock the limits run on; none means the system's.
    std::shared_ptr<Clock> clock;
    TransferLimits limits;
    // What is left of the connect limit once the host has been resolved.
    std::optional<std::chrono::milliseconds> connectBudget;
    // The whole transfer ends by then, whatever its phase, as a connection timeout: a lookup made
    // while a connection is being opened must not outlast that connection's limit.
    ClockDeadline deadline;
    // The request has a body, so the send limit applies while it goes out.
    bool hasBody = false;
    // A body longer than this fails the transfer before any byte past it is kept, in memory or in
    // the sink; so does a head that declares a longer one.
    qint64 maxBodyBytes;
    // When set, the body goes here instead of into memory.
    QIODevice* sink = nullptr;
    ProgressCallback onReceiveProgress;
};

// What a finished reply left behind.
struct TransferOutcome {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    // Set when one of the limits cut the transfer off.
    std::optional<HttpErrorKind> timedOut;
    std::chrono::milliseconds expiredLimit { 0 };
    QList<QSslError> sslErrors;
    bool bodyTooLarge = false;
    // The connection closed, or the body ended, before all of it came: fewer bytes than its head
    // declared, or a compressed stream that had not ended.
    bool bodyCut = false;
    // Set when the body does not unpack: what was wrong with it.
    QString undecodable;
    QString sinkError;
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// Asks for the encodings the transfer unpacks itself (gzip and deflate) unless the request names
// its own. Qt then hands the body over as it came, and the transfer inflates it a piece at a time
// into the body's bound; Qt would inflate it whole, however far past the bound, before the bound
// saw any of it. Every request whose reply goes to runTransfer is made with this.
void acceptBoundedEncodings(QNetworkRequest& request);

// Waits for `reply` to finish while enforcing the limits; the reply is deleted afterwards.
QCoro::Task<TransferOutcome> runTransfer(QNetworkReply* reply, TransferWatchOptions options);

} // namespace kestrine
