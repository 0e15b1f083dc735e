#pragma once

#include "platform/text_to_speech.h"

#include <QLocale>
#include <QPointer>
#include <QTextToSpeech>

namespace kestrine::runner {

// Speech through QtTextToSpeech's default engine, made on first use and let go when the program's
// event loop ends.
class QtTextToSpeech final : public platform::TextToSpeech {
    Q_OBJECT
public:
    explicit QtTextToSpeech(QObject* parent = nullptr);
    ~QtTextToSpeech() override;
    Q_DISABLE_COPY_MOVE(QtTextToSpeech)

    QCoro::Task<> setAwaitSpeakCompletion(bool await) override;
    QCoro::Task<> setLanguage(QString languageTag) override;
    QCoro::Task<> setSpeechRate(double rate) override;
    QCoro::Task<> speak(QString text) override;
    QCoro::Task<> stop() override;

    // Qt's rate runs from -1 (half the normal pace) to 1 (twice it); the interface's scale has the
    // normal pace at 0.4.
    static double qtRate(double engineRate);

Q_SIGNALS:
    void utteranceEnded();

private:
    enum class Outcome { completed, cancelled, failed };

    QTextToSpeech* engine();
    void shutDown();
    void onStateChanged(QTextToSpeech::State state);
    void onError(QTextToSpeech::ErrorReason reason, const QString& message);
    void endUtterance(Outcome outcome, const QString& message = {});

    QPointer<QTextToSpeech> _engine;
    bool _awaitCompletion = true;
    bool _utteranceActive = false;
    std::optional<QLocale> _locale;
    std::optional<double> _rate;
};

} // namespace kestrine::runner
