#pragma once

// Helpers behind the declared table records: reading a field from a result, the text forms and
// hashing. The records themselves come from the declarations in tables/.

#include "core/persistence/table_info.h"
#include "core/persistence/value.h"

#include <QHashFunctions>

namespace kestrine {

// Where a record reads its fields from: the current row of a statement, or a row of a result.
class ValueSource {
public:
    virtual ~ValueSource() = default;
    virtual bool isNull(int index) const = 0;
    virtual qint64 int64(int index) const = 0;
    virtual double real(int index) const = 0;
    virtual QString text(int index) const = 0;
    virtual QByteArray blob(int index) const = 0;
};

namespace detail {

// `index` is the source column of the field, or -1 when the result has no such column. A NOT NULL
// column that is missing or NULL fails the read.
void readField(const ValueSource& source, int index, const ColumnInfo& column, QString& out);
void readField(const ValueSource& source, int index, const ColumnInfo& column, qint64& out);
void readField(const ValueSource& source, int index, const ColumnInfo& column, double& out);
void readField(const ValueSource& source, int index, const ColumnInfo& column, QByteArray& out);
void readField(const ValueSource& source, int index, const ColumnInfo& column, bool& out);
void readField(const ValueSource& source, int index, const ColumnInfo& column, QDateTime& out);

template <class T> void readField(const ValueSource& source, int index, const ColumnInfo& column, std::optional<T>& out)
{
    if (index < 0 || source.isNull(index)) {
        out.reset();
        return;
    }
    T value {};
    readField(source, index, column, value);
    out = std::move(value);
}

// Text forms of field values, for the diagnostics text of records.
QString fieldText(const QString& value);
QString fieldText(qint64 value);
QString fieldText(double value);
QString fieldText(const QByteArray& value);
QString fieldText(bool value);
QString fieldText(const QDateTime& value);
template <class T> QString fieldText(const std::optional<T>& value)
{
    return value ? fieldText(*value) : QStringLiteral("null");
}
template <class T> QString fieldText(const Value<T>& value)
{
    return value.present() ? fieldText(value.value()) : QStringLiteral("absent");
}

// Appends "name: value" to a record's text form, with the separator after the first field.
template <class T> void appendField(QString& out, bool& first, const char* name, const T& value)
{
    if (!first) {
        out += QStringLiteral(", ");
    }
    first = false;
    out += QLatin1String(name) + QStringLiteral(": ") + fieldText(value);
}

inline size_t hashCombine(size_t seed, size_t hash)
{
    return seed ^ (hash + 0x9e3779b9 + (seed << 6) + (seed >> 2));
}
template <class T> size_t fieldHash(const T& value)
{
    using ::qHash;
    return qHash(value);
}
template <class T> size_t fieldHash(const std::optional<T>& value)
{
    return value ? hashCombine(1, fieldHash(*value)) : 0;
}

} // namespace detail
} // namespace kestrine
