#pragma once

#include "core/errors/app_failure.h"

#include <QList>
#include <QPair>

namespace kestrine {

// A statement that SQLite refused: constraint violations (foreign key, CHECK, UNIQUE, primary key),
// a busy file after the busy timeout, a syntax error. Printed as "SqliteException(<code>): <message>"
// with SQLite's extended result code.
class SqliteError final : public AppException {
public:
    SqliteError(int extendedCode, QString message)
        : AppException(std::move(message))
        , _extendedCode(extendedCode)
    {
    }
    int extendedCode() const { return _extendedCode; }
    // The primary result code (SQLITE_CONSTRAINT for every constraint violation).
    int code() const { return _extendedCode & 0xff; }
    QString toString() const override
    {
        return QStringLiteral("SqliteException(%1): %2").arg(_extendedCode).arg(message());
    }

private:
    int _extendedCode;
};

// An insert record refused before any SQL ran: each entry names a field by its row-record name and
// gives the validation text ("Must at most be 50 characters long.", ...).
class InvalidDataError final : public AppException {
public:
    using FieldErrors = QList<QPair<QString, QString>>;
    explicit InvalidDataError(FieldErrors errors)
        : AppException(describe(errors))
        , _errors(std::move(errors))
    {
    }
    const FieldErrors& fieldErrors() const { return _errors; }
    QString toString() const override { return QStringLiteral("InvalidDataException: ") + message(); }

private:
    static QString describe(const FieldErrors& errors)
    {
        QStringList lines;
        for (const auto& [field, text] : errors) {
            lines << field + QStringLiteral(": ") + text;
        }
        return lines.join(QLatin1Char('\n'));
    }
    FieldErrors _errors;
};

} // namespace kestrine
