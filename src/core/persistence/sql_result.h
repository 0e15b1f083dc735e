/*
 * Holds the rows of a raw select in memory and reads them by position or by column name. SqlResult
 * keeps the values of all rows in one flat vector, row after row; SqlRow and the iterator are
 * light views made of a pointer to the result and a row number. A result is given its columns
 * first, is then filled by whole rows or single values, and is read last. Typed reads go from
 * SqlRow::read through the lookup by name to the SqlValueReader for the wanted type.
 */
#pragma once

#include "core/persistence/sql_value.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace kestrine {

class SqlResult;

// One row of a raw result, keyed by column name (for joins: "<table>.<column>").
class SqlRow final {
public:
    SqlRow(const SqlResult* result, int row)
        : _result(result)
        , _row(row)
    {
    }

    const SqlResult& result() const { return *_result; }
    int columnCount() const;
    const QStringList& columnNames() const;
    bool contains(const QString& column) const;
    // The column's index in the result, or -1.
    int indexOf(const QString& column) const;
    // Doesn't check its index. The reference points into the result's storage, so adding values to
    // the result can invalidate it.
    const SqlValue& value(int column) const;
    // Throws when the result has no such column.
    const SqlValue& value(const QString& column) const;

    // Typed readers: V is qint64, double, QString, QByteArray, bool, QDateTime or an optional of one.
    template <class V> V read(const QString& column) const;

private:
    // Not owned: the result must outlive the row and stay where it is, so don't keep a row of a
    // temporary result.
    const SqlResult* _result;
    int _row;
};

// The rows of a raw select, with the column names shared by all rows.
class SqlResult final {
public:
    // Starts with an empty column set rather than a null pointer, so the column functions work on
    // a default result too.
    SqlResult();
    explicit SqlResult(QStringList columns);

    const QStringList& columnNames() const { return _columns->names; }
    int columnCount() const { return int(_columns->names.size()); }
    int indexOf(const QString& column) const { return _columns->index.value(column, -1); }

    // Without columns there is nothing to divide by, hence the test. Twelve values in three
    // columns make four rows; a row still being filled by appendValue isn't counted.
    int size() const { return columnCount() == 0 ? 0 : int(_values.size()) / columnCount(); }
    bool isEmpty() const { return _values.empty(); }
    SqlRow operator[](int row) const { return SqlRow(this, row); }
    // Doesn't check that there is a row; ask isEmpty() first.
    SqlRow front() const { return SqlRow(this, 0); }
    // In a three-column result, row 2 and column 1 lead to value 2 * 3 + 1 = 7.
    const SqlValue& value(int row, int column) const { return _values[size_t(row * columnCount() + column)]; }

    // Adds one row; `values` holds columnCount() values.
    void appendRow(std::vector<SqlValue>&& values);
    void reserveRows(int rows) { _values.reserve(size_t(rows * columnCount())); }
    // Values must come in column order, row by row; a row is complete after columnCount() calls.
    void appendValue(SqlValue value) { _values.push_back(std::move(value)); }

    class const_iterator final {
    public:
        const_iterator(const SqlResult* result, int row)
            : _result(result)
            , _row(row)
        {
        }
        // Makes the row on the spot and returns it by value; a reference to it in a range-based
        // for lasts for that turn of the loop.
        SqlRow operator*() const { return SqlRow(_result, _row); }
        const_iterator& operator++()
        {
            ++_row;
            return *this;
        }
        bool operator==(const const_iterator& other) const = default;

    private:
        const SqlResult* _result;
        int _row;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size() }; }

private:
    struct Columns {
        QStringList names;
        QHash<QString, int> index;
    };
    std::shared_ptr<const Columns> _columns;
    std::vector<SqlValue> _values;
};

namespace detail {
// Left undefined, so reading a type without a specialization below doesn't compile.
template <class V> struct SqlValueReader;
template <> struct SqlValueReader<qint64> {
    static qint64 read(const SqlValue& v) { return v.toInt(); }
};
template <> struct SqlValueReader<int> {
    static int read(const SqlValue& v) { return int(v.toInt()); }
};
template <> struct SqlValueReader<double> {
    static double read(const SqlValue& v) { return v.toReal(); }
};
template <> struct SqlValueReader<QString> {
    static QString read(const SqlValue& v) { return v.toText(); }
};
template <> struct SqlValueReader<QByteArray> {
    static QByteArray read(const SqlValue& v) { return v.toBlob(); }
};
template <> struct SqlValueReader<bool> {
    static bool read(const SqlValue& v) { return v.toBool(); }
};
template <> struct SqlValueReader<QDateTime> {
    static QDateTime read(const SqlValue& v) { return v.toDateTime(); }
};
// Tells NULL apart from a stored zero: for a NULL, read<qint64> gives 0, while the optional form
// gives none.
template <class V> struct SqlValueReader<std::optional<V>> {
    static std::optional<V> read(const SqlValue& v)
    {
        if (v.isNull()) {
            return std::nullopt;
        }
        return SqlValueReader<V>::read(v);
    }
};
} // namespace detail

// Stands after the readers because it needs their definitions. A missing column throws, even when
// V is an optional; only a NULL gives none.
template <class V> V SqlRow::read(const QString& column) const
{
    return detail::SqlValueReader<V>::read(value(column));
}

} // namespace kestrine
