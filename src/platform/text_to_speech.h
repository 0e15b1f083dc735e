#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine::platform {

// The platform's speech engine. It speaks one utterance at a time and reports the end of each through
// exactly one of `completed`, `cancelled` or `error`, raised on the UI thread.
// The program compiles its own meta-object for this class, as it does not link the library: across
// that boundary qobject_cast to this class fails. Use the pointer as the registrar hands it over.
class TextToSpeech : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TextToSpeech() override = default;

    // When off, `speak` returns as soon as the engine accepted the utterance; when on (the start
    // value), it returns after the utterance ended.
    virtual QCoro::Task<> setAwaitSpeakCompletion(bool await) = 0;
    // A language tag such as "en-US".
    virtual QCoro::Task<> setLanguage(QString languageTag) = 0;
    // The engine's own scale: 0.4 is the normal pace, 0.2 half of it, 0.8 twice it.
    virtual QCoro::Task<> setSpeechRate(double rate) = 0;
    virtual QCoro::Task<> speak(QString text) = 0;
    // Ends the current utterance, which then reports `cancelled`.
    virtual QCoro::Task<> stop() = 0;

Q_SIGNALS:
    void completed();
    void cancelled();
    void error(const QString& message);
};

} // namespace kestrine::platform
