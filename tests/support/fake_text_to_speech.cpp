/*
 * Imitates a speech engine with one flag for the current utterance, which a new request, stop() or
 * the test ends with the matching signal. Each operation first checks whether it was told to
 * throw, so a call that throws is not counted.
 */
#include "support/fake_text_to_speech.h"

#include <stdexcept>

namespace kestrine::test {

void FakeTextToSpeech::throwOnNext(Operation operation, QString message)
{
    // There is one slot: a second call replaces a throw still waiting.
    _throwNext.emplace(operation, std::move(message));
}

void FakeTextToSpeech::throwIfAsked(Operation operation)
{
    if (_throwNext && _throwNext->first == operation) {
        const QString message = _throwNext->second;
        _throwNext.reset();
        throw std::runtime_error(message.toStdString());
    }
}

QCoro::Task<> FakeTextToSpeech::setAwaitSpeakCompletion(bool await)
{
    throwIfAsked(Operation::setAwaitSpeakCompletion);
    ++completionSwitches;
    awaitsCompletion = await;
    co_return;
}

QCoro::Task<> FakeTextToSpeech::setLanguage(QString languageTag)
{
    throwIfAsked(Operation::setLanguage);
    language = languageTag;
    co_return;
}

QCoro::Task<> FakeTextToSpeech::setSpeechRate(double value)
{
    throwIfAsked(Operation::setSpeechRate);
    rate = value;
    rates.push_back(value);
    co_return;
}

QCoro::Task<> FakeTextToSpeech::speak(QString text)
{
    throwIfAsked(Operation::speak);
    ++speakRequests;
    if (_hold) {
        // A copy, because accept() swaps the member for a fresh one.
        Completion<> accepted = _accepted;
        co_await accepted;
    }
    // Checked after the wait, so the current utterance goes on until the new request is accepted.
    if (_active) {
        _active = false;
        Q_EMIT cancelled();
    }
    // A rate of 0.0 means that none was set before.
    utterances.push_back({ text, rate.value_or(0.0) });
    _active = true;
}

QCoro::Task<> FakeTextToSpeech::stop()
{
    throwIfAsked(Operation::stop);
    ++stopRequests;
    if (_active) {
        _active = false;
        Q_EMIT cancelled();
    }
    co_return;
}

void FakeTextToSpeech::accept()
{
    // Swapped before completing, so a speak request made by a resumed caller waits for the next
    // accept(). Holding stays on.
    std::exchange(_accepted, {}).complete();
}

void FakeTextToSpeech::finishUtterance()
{
    if (_active) {
        // Cleared before the signal, so a slot that speaks again at once does not cause a
        // `cancelled`.
        _active = false;
        Q_EMIT completed();
    }
}

void FakeTextToSpeech::failUtterance(const QString& message)
{
    if (_active) {
        _active = false;
        Q_EMIT error(message);
    }
}

QStringList FakeTextToSpeech::spokenTexts() const
{
    QStringList texts;
    for (const Utterance& u : utterances) {
        texts.append(u.text);
    }
    return texts;
}

} // namespace kestrine::test
