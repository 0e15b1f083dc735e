#pragma once

#include "core/async/completion.h"
#include "platform/text_to_speech.h"

#include <QStringList>

#include <coroutine>
#include <optional>
#include <set>
#include <vector>

namespace kestrine::test {

// A speech engine that speaks nothing: it behaves as the program's plug-in does (one utterance at
// a time, a new request or `stop` ends the current one with `cancelled` at once), and the test ends
// utterances, lets requests be accepted and makes operations throw.
class FakeTextToSpeech final : public platform::TextToSpeech {
    Q_OBJECT
public:
    enum class Operation { setAwaitSpeakCompletion, setLanguage, setSpeechRate, speak, stop };

    struct Utterance {
        QString text;
        double rate = 0.0;
    };

    QCoro::Task<> setAwaitSpeakCompletion(bool await) override;
    QCoro::Task<> setLanguage(QString languageTag) override;
    QCoro::Task<> setSpeechRate(double rate) override;
    QCoro::Task<> speak(QString text) override;
    QCoro::Task<> stop() override;

    // The next call of `operation` throws a plain exception with `message`.
    void throwOnNext(Operation operation, QString message);
    // While held, speak requests wait until `accept()`, as an engine that does not answer.
    void holdAcceptance(bool hold) { _hold = hold; }
    // Lets every waiting speak request be accepted.
    void accept();
    // The utterance being spoken ends normally, or with an error report.
    void finishUtterance();
    void failUtterance(const QString& message);

    bool isSpeaking() const { return _active; }
    QStringList spokenTexts() const;

    // What the engine was asked, in order of arrival.
    std::vector<Utterance> utterances;
    int speakRequests = 0;
    int stopRequests = 0;
    int completionSwitches = 0;
    std::optional<bool> awaitsCompletion;
    QString language;
    std::optional<double> rate;
    std::vector<double> rates;

private:
    void throwIfAsked(Operation operation);

    bool _active = false;
    bool _hold = false;
    // Finishes at the next accept(); the requests held until then wait for it.
    Completion<> _accepted;
    std::optional<std::pair<Operation, QString>> _throwNext;
};

} // namespace kestrine::test
