#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kestrine {

// Root of the system's own exceptions. `toString()` is the text form screens show.
class AppException : public std::exception {
public:
    explicit AppException(QString message)
        : _message(std::move(message))
        , _what(_message.toStdString())
    {
    }
    const QString& message() const { return _message; }
    const char* what() const noexcept override { return _what.c_str(); }
    virtual QString toString() const { return QStringLiteral("Exception: ") + _message; }

private:
    QString _message;
    std::string _what;
};

// Failures of remote operations. Printed as "<Type>: <message>"; `message()` is shown to the user as is.
class AppFailure : public AppException {
public:
    explicit AppFailure(QString message)
        : AppException(std::move(message))
    {
    }
    virtual QString typeName() const { return QStringLiteral("AppFailure"); }
    QString toString() const override { return typeName() + QStringLiteral(": ") + message(); }
};

#define KESTRINE_FAILURE(Name)                                                                                         \
    class Name final : public AppFailure {                                                                             \
    public:                                                                                                            \
        explicit Name(QString message)                                                                                 \
            : AppFailure(std::move(message))                                                                           \
        {                                                                                                              \
        }                                                                                                              \
        QString typeName() const override { return QStringLiteral(#Name); }                                            \
    };

KESTRINE_FAILURE(UnknownFailure)
KESTRINE_FAILURE(ValidationFailure)
KESTRINE_FAILURE(UnauthorizedFailure)
KESTRINE_FAILURE(QuotaFailure)
#undef KESTRINE_FAILURE

// A rule broken by the caller's input; the message is the sentence a screen shows, and the text form.
class ArgumentError final : public AppException {
public:
    explicit ArgumentError(QString message)
        : AppException(std::move(message))
    {
    }
    QString toString() const override { return message(); }
};

// An operation that the current state does not allow; printed like ArgumentError.
class StateError final : public AppException {
public:
    explicit StateError(QString message)
        : AppException(std::move(message))
    {
    }
    QString toString() const override { return message(); }
};

// A value read from a file or a reply that does not have the expected form; the message is the
// sentence a screen shows, and the text form.
class FormatError final : public AppException {
public:
    explicit FormatError(QString message)
        : AppException(std::move(message))
    {
    }
    QString toString() const override { return message(); }
};

// An index or length outside what a value holds (a buffer too short for its fixed parts); printed
// like FormatError.
class RangeError final : public AppException {
public:
    explicit RangeError(QString message)
        : AppException(std::move(message))
    {
    }
    QString toString() const override { return message(); }
};

} // namespace kestrine
