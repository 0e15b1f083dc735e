#include "core/network/transfer.h"

#include "core/async/completion.h"
#include "core/network/body_inflater.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

namespace kestrine {

namespace {

// What Qt's network thread may read of an answer ahead of us. Unset, it reads as fast as the line
// delivers and keeps everything while the UI thread is busy (writing to a slow disk, say), so memory
// would grow with the body; set, the sender is held back until we have taken what was read.
constexpr qint64 kReadAheadBytes = qint64(1) << 20;

// What we unpack ourselves, as Qt asked for it before (without the encodings we do not unpack).
constexpr char kBoundedEncodings[] = "gzip, deflate";

// Follows a reply through its phases (connecting, sending, receiving) and aborts it when the limit
// of the current phase passes. Qt tells no "connected" moment for plain HTTP, so the connection
// counts as open at the first sign of it: TLS done, body bytes written, or the request sent.
class TransferWatch final : public QObject {
public:
    enum class Phase { connecting, sending, receiving, body, done };

    TransferWatch(QNetworkReply* reply, const TransferWatchOptions& options, TransferOutcome& outcome)
        : _reply(reply)
        , _options(options)
        , _outcome(outcome)
        , _clock(options.clock ? options.clock : std::make_shared<SystemClock>())
        , _timer(_clock, [this]() { expire(); })
        , _deadlineTimer(_clock, [this]() { deadlinePassed(); })
        , _overallTimer(_clock, [this]() { overallPassed(); })
    {
        reply->setReadBufferSize(kReadAheadBytes);
        // Without an Accept-Encoding of ours Qt inflates the body whole, past any bound.
        Q_ASSERT(reply->request().hasRawHeader("Accept-Encoding"));
        if (const auto remaining = options.deadline.remaining()) {
            _deadlineTimer.start(*remaining);
        }
        connect(reply, &QNetworkReply::encrypted, this, &TransferWatch::connectionOpen);
        connect(reply, &QNetworkReply::uploadProgress, this, &TransferWatch::bodyProgress);
        connect(reply, &QNetworkReply::requestSent, this, &TransferWatch::requestSent);
        connect(reply, &QNetworkReply::metaDataChanged, this, &TransferWatch::headArrived);
        connect(reply, &QNetworkReply::readyRead, this, &TransferWatch::dataArrived);
        connect(reply, &QNetworkReply::downloadProgress, this, &TransferWatch::downloadProgress);
        connect(reply, &QNetworkReply::sslErrors, this,
            [this](const QList<QSslError>& errors) { _outcome.sslErrors = errors; });
        connect(reply, &QNetworkReply::finished, this, [this]() {
            _deadlineTimer.stop();
            _overallTimer.stop();
            enter(Phase::done);
        });
        enter(Phase::connecting);
    }

    void drain()
    {
        if (_reply->isOpen()) {
            take(_reply->readAll());
        }
    }

    // Once the reply has finished: whether what came is the whole body. Qt may end a reply without
    // a word when the connection closes early, and says nothing of a compressed stream.
    void settle()
    {
        if (_failed) {
            return;
        }
        const QNetworkReply::NetworkError error = _reply->error();
        if (error == QNetworkReply::RemoteHostClosedError && _headArrived) {
            _outcome.bodyCut = true;
            return;
        }
        if (error != QNetworkReply::NoError) {
            return;
        }
        const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool hasBody = _reply->operation() != QNetworkAccessManager::HeadOperation && status != 204
            && status != 304 && !(status >= 100 && status < 200);
        // A length beside chunks says nothing: the chunks tell where the body ends.
        const bool chunked = _reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
        bool known = false;
        const qint64 declared = _reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if ((hasBody && !chunked && known && _wireBytes < declared) || (_inflater && !_inflater->complete())) {
            _outcome.bodyCut = true;
        }
    }

private:
    std::optional<std::chrono::milliseconds> limitOf(Phase phase) const
    {
        switch (phase) {
        case Phase::connecting:
            return _options.connectBudget ? _options.connectBudget : _options.limits.connect;
        case Phase::sending:
            return _options.hasBody ? _options.limits.send : std::nullopt;
        case Phase::receiving:
            return _options.limits.receive;
        case Phase::body:
            return _options.limits.bodyAfterHead;
        case Phase::done:
            break;
        }
        return std::nullopt;
    }

    void enter(Phase phase)
    {
        _phase = phase;
        // The download's deadline runs from when the request has gone out.
        if ((phase == Phase::receiving || phase == Phase::body) && !_overallStarted && _options.limits.overall) {
            _overallStarted = true;
            _overallTimer.start(*_options.limits.overall);
        }
        restart();
    }

    void restart()
    {
        const auto limit = limitOf(_phase);
        if (!limit) {
            _timer.stop();
            return;
        }
        _timer.start(*limit);
    }

    void connectionOpen()
    {
        if (_phase == Phase::connecting) {
            enter(Phase::sending);
        }
    }

    void bodyProgress(qint64 sent, qint64 total)
    {
        if (sent <= 0) {
            return;
        }
        if (total > 0) {
            _bodySize = total;
        }
        if (_phase == Phase::connecting) {
            enter(Phase::sending);
        }
        if (_phase != Phase::sending) {
            return;
        }
        if (total > 0 && sent >= total) {
            enter(Phase::receiving);
        } else {
            restart();
        }
    }

    // Qt reports the request as sent once it has handed the body on, not when the last byte
    // left; so a body of known size is done only when its progress says so.
    void requestSent()
    {
        if (_phase == Phase::connecting || (_phase == Phase::sending && _bodySize <= 0)) {
            enter(Phase::receiving);
        }
    }

    void headArrived()
    {
        if (_phase == Phase::done || _phase == Phase::body) {
            return;
        }
        _headArrived = true;
        // A body declared longer than the bound is refused before any of it comes in.
        bool known = false;
        const qint64 declared = _reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > wireBound() && !_failed) {
            _outcome.bodyTooLarge = true;
            fail();
            return;
        }
        // The body limit runs once from the head on; later pieces of the body do not restart it.
        enter(_options.limits.bodyAfterHead ? Phase::body : Phase::receiving);
    }

    void dataArrived()
    {
        if (_phase == Phase::receiving) {
            restart();
        }
        take(_reply->readAll());
    }

    void downloadProgress(qint64 received, qint64 total)
    {
        if (_options.onReceiveProgress && received > 0) {
            _options.onReceiveProgress(received, total);
        }
    }

    // How the body comes packed, from the head of the answer it belongs to (after any redirect).
    BodyEncoding encoding() const { return bodyEncodingOf(_reply->rawHeader("Content-Encoding")); }

    // What may come on the wire: a packed body a little more than the bound it inflates within.
    qint64 wireBound() const
    {
        return encoding() == BodyEncoding::identity ? _options.maxBodyBytes : compressedBoundOf(_options.maxBodyBytes);
    }

    void take(const QByteArray& chunk)
    {
        if (chunk.isEmpty() || _failed) {
            return;
        }
        _wireBytes += chunk.size();
        const BodyEncoding packing = encoding();
        if (packing == BodyEncoding::identity) {
            keep(chunk);
            return;
        }
        if (packing == BodyEncoding::unsupported) {
            _outcome.undecodable = QStringLiteral("the body is packed as \"%1\", which is not unpacked")
                                       .arg(QString::fromLatin1(_reply->rawHeader("Content-Encoding")));
            fail();
            return;
        }
        if (_wireBytes > wireBound()) {
            _outcome.bodyTooLarge = true;
            fail();
            return;
        }
        if (!_inflater) {
            _inflater = std::make_unique<BodyInflater>(packing);
        }
        // Each piece is weighed and kept before the next is inflated.
        const auto status = _inflater->feed(chunk, [this](QByteArrayView piece) { return keep(piece); });
        if (status == BodyInflater::Status::corrupt) {
            _outcome.undecodable = _inflater->error();
            fail();
        }
    }

    // Weighed before it is kept: a body past its bound never reaches memory or the disk, and the
    // transfer ends there rather than when the sender stops. False once the transfer has failed.
    bool keep(QByteArrayView piece)
    {
        if (piece.size() > _options.maxBodyBytes - _received) {
            _outcome.bodyTooLarge = true;
            fail();
            return false;
        }
        _received += piece.size();
        if (_options.sink) {
            if (_options.sink->write(piece.data(), piece.size()) != piece.size()) {
                _outcome.sinkError = _options.sink->errorString();
                fail();
                return false;
            }
            return true;
        }
        // Grown here, doubling up to the bound and never past it: a reserve reallocates the body in
        // place where Qt's own growth on append copies it, so memory would hold it twice over.
        QByteArray& body = _outcome.body;
        if (body.capacity() - body.size() < piece.size()) {
            body.reserve(std::min(_options.maxBodyBytes, std::max(body.size() + piece.size(), 2 * body.capacity())));
        }
        body.append(piece);
        return true;
    }

    void fail()
    {
        _failed = true;
        _timer.stop();
        _deadlineTimer.stop();
        _overallTimer.stop();
        // Aborting finishes the reply at once, which resumes the waiting coroutine and destroys this
        // watch; so abort from the event loop, not from inside one of our own slots.
        QTimer::singleShot(0, _reply, &QNetworkReply::abort);
    }

    void expire()
    {
        switch (_phase) {
        case Phase::connecting:
            _outcome.timedOut = HttpErrorKind::connectionTimeout;
            break;
        case Phase::sending:
            _outcome.timedOut = HttpErrorKind::sendTimeout;
            break;
        case Phase::receiving:
        case Phase::body:
            _outcome.timedOut = HttpErrorKind::receiveTimeout;
            break;
        case Phase::done:
            return;
        }
        // The connect limit is reported whole, though host resolution may have used part of it.
        const auto limit
            = _phase == Phase::connecting && _options.limits.connect ? _options.limits.connect : limitOf(_phase);
        _outcome.expiredLimit = limit.value_or(std::chrono::milliseconds(0));
        fail();
    }

    void deadlinePassed()
    {
        if (_phase == Phase::done || _failed) {
            return;
        }
        _outcome.timedOut = HttpErrorKind::connectionTimeout;
        _outcome.expiredLimit = _options.limits.connect.value_or(std::chrono::milliseconds(0));
        fail();
    }

    // The whole transfer's limit: pieces that each come in time do not keep it going for good.
    void overallPassed()
    {
        if (_phase == Phase::done || _failed) {
            return;
        }
        _outcome.timedOut = HttpErrorKind::receiveTimeout;
        _outcome.expiredLimit = *_options.limits.overall;
        fail();
    }

    QNetworkReply* _reply;
    TransferWatchOptions _options;
    TransferOutcome& _outcome;
    std::shared_ptr<Clock> _clock;
    ClockTimer _timer;
    ClockTimer _deadlineTimer;
    ClockTimer _overallTimer;
    Phase _phase = Phase::connecting;
    qint64 _bodySize = 0;
    bool _overallStarted = false;
    // Body bytes taken so far (as they inflate, for a packed body), and bytes as they came.
    qint64 _received = 0;
    qint64 _wireBytes = 0;
    bool _headArrived = false;
    std::unique_ptr<BodyInflater> _inflater;
    bool _failed = false;
};

} // namespace

void acceptBoundedEncodings(QNetworkRequest& request)
{
    if (!request.hasRawHeader("Accept-Encoding")) {
        request.setRawHeader("Accept-Encoding", kBoundedEncodings);
    }
}

QCoro::Task<TransferOutcome> runTransfer(QNetworkReply* reply, TransferWatchOptions options)
{
    TransferOutcome outcome;
    QPointer<QNetworkReply> guard(reply);
    TransferWatch watch(reply, options, outcome);
    if (!reply->isFinished()) {
        co_await reply;
    }
    // A reply finishes inside its own signal emission; callers must not go on (and perhaps delete
    // the reply's manager) from there.
    Completion<> nextTurn = nextEventLoopTurn(QCoreApplication::instance());
    co_await nextTurn;
    if (!guard) {
        outcome.error = QNetworkReply::OperationCanceledError;
        outcome.errorString = QStringLiteral("The request was cancelled.");
        co_return outcome;
    }
    watch.drain();
    watch.settle();
    outcome.error = reply->error();
    outcome.errorString = reply->errorString();
    outcome.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    co_return outcome;
}

} // namespace kestrine
