/*
 * Speaks a text through the engine chunk by chunk, in coroutines that may outlive the service. A
 * speak raises the shared session counter, sets the engine up, then for each chunk queues a token,
 * sends the request and suspends on that token's wait. The engine's signals carry no token, so
 * each is matched to the oldest one in _atEngine, whose wait, if still held, resumes the speak.
 * Speak and stop both raise the counter, and a running speak compares it with its own number to
 * learn that it was superseded or that the service is gone.
 */
#include "features/reader/data/platform_tts_service.h"

#include "core/async/clock.h"
#include "core/async/with_timeout.h"
#include "core/text/text_util.h"
#include "platform/text_to_speech.h"

#include <QLoggingCategory>

#include <coroutine>
#include <optional>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcTts, "kestrine.tts", QtWarningMsg)

const QString kTtsTimeoutMessage = QStringLiteral("[tts] speak() 超时未返回，TTS 引擎可能不可用，放弃本次朗读");
const QString kTtsErrorPrefix = QStringLiteral("[tts] speak error: ");

// Whether a speak started as `mine` is still the latest speak or stop of a living service.
bool ttsStillLatest(const std::weak_ptr<quint64>& session, quint64 mine)
{
    // The lock fails once the service is destroyed, so a resumed coroutine can ask this before it
    // touches a member.
    const auto current = session.lock();
    return current && *current == mine;
}

bool ttsEndsPiece(QChar c)
{
    switch (c.unicode()) {
    case u'.':
    case u'!':
    case u'?':
    case u'\u3002': // 。
    case u'\uFF01': // ！
    case u'\uFF1F': // ？
    case u'\u2026': // …
        return true;
    default:
        return false;
    }
}

// Every run of whitespace becomes one space; the ends are trimmed.
QString ttsCollapseWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        if (text::isWhitespace(c)) {
            inRun = true;
            continue;
        }
        // The space waits until another character follows, and is left out while the output is
        // empty: "  a \n b " becomes "a b".
        if (inRun && !out.isEmpty()) {
            out += QLatin1Char(' ');
        }
        inRun = false;
        out += c;
    }
    return out;
}

// Both limits are tested after a piece was added. A 130-unit piece that opens a chunk goes out
// alone, but a 10-unit piece followed by a 130-unit one makes a single chunk of 140.
constexpr int kTtsPiecesPerChunk = 2;
constexpr qsizetype kTtsLongChunk = 120;

} // namespace

PlatformTtsService::PlatformTtsService(
    std::shared_ptr<platform::TextToSpeech> engine, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent)
    , _engine(std::move(engine))
    , _clock(std::move(clock))
{
    // Completed and cancelled share a slot because either one finishes the oldest utterance. Qt
    // drops these connections with the service, even when the shared engine lives on.
    if (_engine) {
        connect(_engine.get(), &platform::TextToSpeech::completed, this, &PlatformTtsService::onUtteranceEnded);
        connect(_engine.get(), &platform::TextToSpeech::cancelled, this, &PlatformTtsService::onUtteranceEnded);
        connect(_engine.get(), &platform::TextToSpeech::error, this, &PlatformTtsService::onEngineError);
    }
}

PlatformTtsService::~PlatformTtsService() = default;

QStringList PlatformTtsService::splitIntoClauses(const QString& text)
{
    const QString normalized = ttsCollapseWhitespace(text);
    QStringList chunks;
    QString chunk;
    int pieces = 0;
    const auto addPiece = [&](qsizetype from, qsizetype to) {
        const QString piece = text::trim(normalized.mid(from, to - from));
        if (piece.isEmpty()) {
            return;
        }
        chunk += piece;
        ++pieces;
        if (pieces >= kTtsPiecesPerChunk || chunk.size() >= kTtsLongChunk) {
            chunks.append(chunk);
            chunk.clear();
            pieces = 0;
        }
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < normalized.size(); ++i) {
        if (ttsEndsPiece(normalized.at(i))) {
            addPiece(start, i + 1);
            start = i + 1;
        }
    }
    // Text after the last terminator is a piece too; addPiece ignores it when nothing is left.
    addPiece(start, normalized.size());
    if (!chunk.isEmpty()) {
        chunks.append(chunk);
    }
    return chunks;
}

double PlatformTtsService::nativeRate(double rate)
{
    // The stored range 0.25 to 2.0 maps to 0.1 to 0.8, so the clamp only acts on rates outside it:
    // 5.0 gives 2.0 and is cut to 1.2.
    return std::clamp(rate * 0.4, 0.1, 1.2);
}

QCoro::Task<> PlatformTtsService::speak(QString text, QString languageTag)
{
    const quint64 mine = ++*_session;
    const std::weak_ptr<quint64> session = _session;
    // An earlier speak still waiting for its utterance ends now and speaks nothing further.
    releaseWaits();
    if (!_engine) {
        co_return;
    }
    // Local copies keep both objects alive across the suspensions below, even if the service goes
    // away meanwhile.
    const std::shared_ptr<platform::TextToSpeech> engine = _engine;
    const std::shared_ptr<Clock> clock = _clock;
    // The flag is set only after the call succeeded, so a failed setup is tried again by the next
    // speak. A superseded speak still records it, which is why only the service's existence is
    // tested here.
    if (!_configured) {
        co_await engine->setAwaitSpeakCompletion(false);
        if (session.expired()) {
            co_return;
        }
        _configured = true;
    }
    QCoro::Task<> languageSet = engine->setLanguage(std::move(languageTag));
    co_await std::move(languageSet);
    if (!ttsStillLatest(session, mine)) {
        co_return;
    }
    // _rate is read right after the check above, while the service is known to exist; the test at
    // the head of the loop covers this suspension.
    co_await engine->setSpeechRate(nativeRate(_rate));

    const QStringList chunks = splitIntoClauses(text);
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (!ttsStillLatest(session, mine)) {
            co_return;
        }
        // Tokens are not reused, so a late report for an abandoned utterance cannot complete the
        // wait of a newer one.
        const quint64 token = ++_lastToken;
        Completion<> ended;
        // Known before the request goes out: the engine may report ends from inside it.
        _atEngine.push_back(token);
        _waits.emplace(token, ended);
        QCoro::Task<bool> request = sendUtterance(session, engine, token, chunks.at(i));
        // The limit covers only the engine's acceptance of the request, not the time it then needs
        // to speak the chunk.
        QCoro::Task<std::optional<bool>> acceptance = withTimeout(std::move(request), clock, kAcceptLimit);
        const std::optional<bool> accepted = co_await std::move(acceptance);
        // Existence is enough here: a speak superseded during the request has its wait completed
        // by releaseWaits and leaves at the check after it.
        if (session.expired()) {
            co_return;
        }
        if (!accepted) {
            // The utterance stays known: should the engine take it late, it still reports its end.
            _waits.erase(token);
            qCWarning(lcTts).noquote() << kTtsTimeoutMessage;
            co_return;
        }
        co_await ended;
        // The wait ends alike for a report, a stop and a takeover; the counter tells them apart.
        if (!ttsStillLatest(session, mine)) {
            co_return;
        }
        if (i + 1 < chunks.size()) {
            co_await clock->sleep(kChunkPause);
        }
    }
}

QCoro::Task<bool> PlatformTtsService::sendUtterance(
    std::weak_ptr<quint64> alive, std::shared_ptr<platform::TextToSpeech> engine, quint64 token, QString chunk)
{
    try {
        QCoro::Task<> request = engine->speak(std::move(chunk));
        co_await std::move(request);
    } catch (...) {
        // A request that failed was never taken, so no end will be reported for it.
        if (!alive.expired()) {
            // Left in the queue, this token would absorb the report of the next utterance, and
            // every later report would be matched one token too early.
            forgetUtterance(token);
        }
        throw;
    }
    co_return true;
}

QCoro::Task<> PlatformTtsService::stop()
{
    // Raised before the engine is told, so that a speak resumed by a cancel report during the call
    // sends no further chunk.
    ++*_session;
    if (!_engine) {
        releaseWaits();
        co_return;
    }
    const std::weak_ptr<quint64> alive = _session;
    const std::shared_ptr<platform::TextToSpeech> engine = _engine;
    // The failure is held back so that the waits are released either way, and only then reaches
    // the caller.
    std::exception_ptr failure;
    try {
        co_await engine->stop();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.expired()) {
        releaseWaits();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> PlatformTtsService::setRate(double rate)
{
    // Stored before the engine is told, so the new rate holds for the next speak even without an
    // engine or when the call fails.
    _rate = clampSpeechRate(rate);
    if (!_engine) {
        co_return;
    }
    const std::shared_ptr<platform::TextToSpeech> engine = _engine;
    co_await engine->setSpeechRate(nativeRate(_rate));
}

void PlatformTtsService::onUtteranceEnded()
{
    if (_atEngine.empty()) {
        return; // not one of ours
    }
    // The token leaves the queue even if nobody waits for it any more. With 4 and 5 queued and 4
    // abandoned, the first report silently removes 4 and the second completes 5.
    const quint64 token = _atEngine.front();
    _atEngine.pop_front();
    if (auto it = _waits.find(token); it != _waits.end()) {
        const auto wait = it->second;
        _waits.erase(it);
        complete(wait);
    }
}

void PlatformTtsService::onEngineError(const QString& message)
{
    // An error counts as the end of the oldest utterance, so the speak moves on to its next chunk
    // instead of waiting on.
    qCWarning(lcTts).noquote() << kTtsErrorPrefix + message;
    onUtteranceEnded();
}

void PlatformTtsService::complete(Completion<> wait)
{
    // A waiting speak resumes from the event loop, never from inside the engine's report or a
    // caller's step.
    wait.completeAfterCaller(this);
}

void PlatformTtsService::releaseWaits()
{
    // The map is emptied before the first wait is completed. _atEngine stays as it is, because the
    // engine still owes a report for those tokens.
    const auto waits = std::exchange(_waits, {});
    for (const auto& [token, wait] : waits) {
        complete(wait);
    }
}

void PlatformTtsService::forgetUtterance(quint64 token)
{
    std::erase(_atEngine, token);
    _waits.erase(token);
}

} // namespace kestrine
