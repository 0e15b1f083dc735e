/*
 * Reads record fields out of a result and writes field values as diagnostics text. Each readField
 * overload here calls requirePresent before it takes the value, so a missing column or a NULL ends
 * in an error that names the column instead of passing as zero or empty text. The optional
 * overload in the header deals with both cases itself and comes here only for a value that is
 * there.
 */
#include "core/persistence/record_support.h"

#include "core/errors/app_failure.h"

#include <charconv>
#include <cmath>

namespace kestrine::detail {

namespace {

// The index is tested first, because a missing column comes in as -1 and the source can't be asked
// about it.
void requirePresent(const ValueSource& source, int index, const ColumnInfo& column)
{
    if (index < 0) {
        throw FormatError(QStringLiteral("The result has no column %1.").arg(QString::fromUtf8(column.name)));
    }
    if (source.isNull(index)) {
        throw FormatError(
            QStringLiteral("The column %1 is NULL, but it is declared NOT NULL.").arg(QString::fromUtf8(column.name)));
    }
}

} // namespace

void readField(const ValueSource& source, int index, const ColumnInfo& column, QString& out)
{
    requirePresent(source, index, column);
    out = source.text(index);
}

void readField(const ValueSource& source, int index, const ColumnInfo& column, qint64& out)
{
    requirePresent(source, index, column);
    out = source.int64(index);
}

void readField(const ValueSource& source, int index, const ColumnInfo& column, double& out)
{
    requirePresent(source, index, column);
    out = source.real(index);
}

void readField(const ValueSource& source, int index, const ColumnInfo& column, QByteArray& out)
{
    requirePresent(source, index, column);
    out = source.blob(index);
}

void readField(const ValueSource& source, int index, const ColumnInfo& column, bool& out)
{
    requirePresent(source, index, column);
    out = source.int64(index) != 0;
}

// The stored number is whole Unix seconds, so the result is in local time and its milliseconds are
// zero.
void readField(const ValueSource& source, int index, const ColumnInfo& column, QDateTime& out)
{
    requirePresent(source, index, column);
    out = QDateTime::fromSecsSinceEpoch(source.int64(index));
}

QString fieldText(const QString& value)
{
    return value;
}

QString fieldText(qint64 value)
{
    return QString::number(value);
}

QString fieldText(double value)
{
    // NaN and the infinities are dealt with first; further down they would be given a ".0" like a
    // whole number.
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    char buffer[64];
    // Writes the shortest text that reads back as the same double. That fits well within 64
    // characters, so the error code isn't looked at.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (const qsizetype e = text.indexOf(QLatin1Char('e')); e >= 0) {
        // "1e-07" → "1e-7", "1e+21" stays.
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        const QChar sign = exponent.front();
        exponent.remove(0, 1);
        // The last digit is kept even if it is a zero. For 100000.0 the text "1e+05" has the
        // exponent "+05", which becomes "+5", giving "1e+5".
        while (exponent.size() > 1 && exponent.front() == QLatin1Char('0')) {
            exponent.remove(0, 1);
        }
        return mantissa + QLatin1Char('e') + sign + exponent;
    }
    // Marks a whole number as a real: 3.0 is written as "3" above and becomes "3.0", unlike the
    // integer 3.
    if (!text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString fieldText(const QByteArray& value)
{
    QStringList bytes;
    bytes.reserve(value.size());
    for (const char byte : value) {
        // The cast matters where char is signed: the byte 0xFF would otherwise show as -1 instead
        // of 255.
        bytes << QString::number(quint8(byte));
    }
    return QLatin1Char('[') + bytes.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString fieldText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString fieldText(const QDateTime& value)
{
    return value.isValid() ? value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QStringLiteral("null");
}

} // namespace kestrine::detail
