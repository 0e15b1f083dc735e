#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <concepts>
#include <optional>
#include <variant>
#include <vector>

namespace kestrine {

// One value as SQLite stores it: NULL, a 64-bit integer, a double, text or bytes. Booleans are
// stored as 0 or 1 and date-times as whole Unix seconds (the fraction of a second is dropped).
class SqlValue final {
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    SqlValue() = default;
    SqlValue(std::nullopt_t) { }
    template <std::integral I>
    requires(!std::same_as<I, bool>) SqlValue(I value)
        : _value(qint64(value))
    {
    }
    SqlValue(bool value)
        : _value(qint64(value ? 1 : 0))
    {
    }
    SqlValue(double value)
        : _value(value)
    {
    }
    SqlValue(QString value)
        : _value(std::move(value))
    {
    }
    SqlValue(const char* utf8)
        : _value(QString::fromUtf8(utf8))
    {
    }
    SqlValue(QByteArray value)
        : _value(std::move(value))
    {
    }
    SqlValue(const QDateTime& value)
        : _value(qint64(value.toSecsSinceEpoch()))
    {
    }
    template <class T> SqlValue(const std::optional<T>& value)
    {
        if (value) {
            *this = SqlValue(*value);
        }
    }

    Type type() const { return Type(_value.index()); }
    bool isNull() const { return _value.index() == 0; }

    // Lenient readers in the manner of SQLite's own conversions.
    qint64 toInt() const;
    double toReal() const;
    QString toText() const;
    QByteArray toBlob() const;
    bool toBool() const { return toInt() != 0; }
    // The local date-time of the stored Unix seconds.
    QDateTime toDateTime() const { return QDateTime::fromSecsSinceEpoch(toInt()); }

    // Direct access without conversion; the type must match.
    qint64 integer() const { return std::get<qint64>(_value); }
    double real() const { return std::get<double>(_value); }
    const QString& text() const { return std::get<QString>(_value); }
    const QByteArray& blob() const { return std::get<QByteArray>(_value); }

    // Reals compare as numbers (a NaN equals nothing); values of different types are unequal.
    bool operator==(const SqlValue& other) const { return _value == other._value; }

    // For diagnostics: NULL, numbers, text in single quotes, bytes as hexadecimal.
    QString toDebugString() const;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> _value;
};

size_t qHash(const SqlValue& value, size_t seed = 0);

// The `?` arguments of a statement, in order.
using SqlArgs = std::vector<SqlValue>;

// Names of the tables a statement reads or writes, for watched queries.
using TableSet = QSet<QString>;

} // namespace kestrine
