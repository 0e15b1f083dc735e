/*
 * Speaks one text at a time through a QTextToSpeech made on demand, and reports how each text
 * ended. speak marks an utterance as active; an engine state change, an engine error, the next
 * speak or shutDown then closes it through endUtterance, while stop emits its signals itself.
 * Engine signals that arrive while _utteranceActive is false are ignored. The locale and rate are
 * remembered here, so an engine made later still receives them.
 */
#include "plugins/qt_text_to_speech.h"

#include <QCoreApplication>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>

namespace kestrine::runner {

namespace {
const QString kNoEngine = QStringLiteral("没有可用的语音引擎");
}

QtTextToSpeech::QtTextToSpeech(QObject* parent)
    : TextToSpeech(parent)
{
    // Audio must stop while Qt still runs, not when the last holder lets go of this object.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &QtTextToSpeech::shutDown);
    }
}

QtTextToSpeech::~QtTextToSpeech()
{
    // Deleted here and not left to QObject's destructor, so that the slots its signals reach still
    // belong to a complete object.
    delete _engine.data();
}

double QtTextToSpeech::qtRate(double engineRate)
{
    // Written as a negation so that NaN is caught along with zero and negative rates, for which
    // log2 gives nothing usable.
    if (!(engineRate > 0)) {
        return -1.0;
    }
    // A logarithm, as Qt's scale doubles the pace per whole step: 0.4 gives 0, 0.8 gives 1, 0.2
    // gives -1, and 1.6 gives 2, which is clamped to 1.
    return std::clamp(std::log2(engineRate / 0.4), -1.0, 1.0);
}

QTextToSpeech* QtTextToSpeech::engine()
{
    if (_engine) {
        return _engine;
    }
    if (QTextToSpeech::availableEngines().isEmpty()) {
        return nullptr;
    }
    _engine = new QTextToSpeech(this);
    connect(_engine, &QTextToSpeech::stateChanged, this, &QtTextToSpeech::onStateChanged);
    connect(_engine, &QTextToSpeech::errorOccurred, this, &QtTextToSpeech::onError);
    if (_locale) {
        _engine->setLocale(*_locale);
    }
    if (_rate) {
        _engine->setRate(qtRate(*_rate));
    }
    return _engine;
}

void QtTextToSpeech::shutDown()
{
    // Ended before the engine goes, so that signals from its destruction find no active utterance.
    if (_utteranceActive) {
        endUtterance(Outcome::cancelled);
    }
    delete _engine.data();
}

QCoro::Task<> QtTextToSpeech::setAwaitSpeakCompletion(bool await)
{
    _awaitCompletion = await;
    co_return;
}

QCoro::Task<> QtTextToSpeech::setLanguage(QString languageTag)
{
    // The tag "en-US" becomes "en_US" before QLocale reads it.
    _locale = QLocale(languageTag.replace(QLatin1Char('-'), QLatin1Char('_')));
    if (_engine) {
        _engine->setLocale(*_locale);
    }
    co_return;
}

QCoro::Task<> QtTextToSpeech::setSpeechRate(double rate)
{
    _rate = rate;
    if (_engine) {
        _engine->setRate(qtRate(rate));
    }
    co_return;
}

QCoro::Task<> QtTextToSpeech::speak(QString text)
{
    if (_utteranceActive) {
        endUtterance(Outcome::cancelled);
    }
    QTextToSpeech* tts = engine();
    if (!tts) {
        Q_EMIT error(kNoEngine);
        co_return;
    }
    // Set before say, because the slots would ignore a state change or error reported during that
    // call.
    _utteranceActive = true;
    if (text.trimmed().isEmpty()) {
        // Nothing to say: the engine would never report an end.
        endUtterance(Outcome::completed);
        co_return;
    }
    tts->say(text);
    if (_utteranceActive && tts->state() == QTextToSpeech::Error) {
        endUtterance(Outcome::failed, tts->errorString());
    }
    // The utterance may already have ended inside say; waiting then would miss the signal and
    // never resume.
    if (_awaitCompletion && _utteranceActive) {
        co_await qCoro(this, &QtTextToSpeech::utteranceEnded);
    }
}

QCoro::Task<> QtTextToSpeech::stop()
{
    const bool wasActive = _utteranceActive;
    // Cleared first: the engine may report itself ready while it stops, which is no completion.
    _utteranceActive = false;
    if (_engine) {
        _engine->stop();
    }
    if (wasActive) {
        Q_EMIT cancelled();
        Q_EMIT utteranceEnded();
    }
    co_return;
}

void QtTextToSpeech::onStateChanged(QTextToSpeech::State state)
{
    if (!_utteranceActive) {
        return;
    }
    if (state == QTextToSpeech::Ready) {
        endUtterance(Outcome::completed);
    } else if (state == QTextToSpeech::Error && _engine) {
        endUtterance(Outcome::failed, _engine->errorString());
    }
}

void QtTextToSpeech::onError(QTextToSpeech::ErrorReason, const QString& message)
{
    if (_utteranceActive) {
        endUtterance(Outcome::failed, message);
    }
}

void QtTextToSpeech::endUtterance(Outcome outcome, const QString& message)
{
    // Cleared before the signals, so a listener that calls stop or speak does not end the same
    // utterance again.
    _utteranceActive = false;
    switch (outcome) {
    case Outcome::completed:
        Q_EMIT completed();
        break;
    case Outcome::cancelled:
        Q_EMIT cancelled();
        break;
    case Outcome::failed:
        Q_EMIT error(message.isEmpty() ? kNoEngine : message);
        break;
    }
    // Comes after every outcome, failures included, so a waiting speak is released in each case.
    Q_EMIT utteranceEnded();
}

} // namespace kestrine::runner
