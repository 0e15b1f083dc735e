#pragma once

#include "core/persistence/database_errors.h"
#include "core/persistence/sql_value.h"

#include <QStringList>

#include <initializer_list>
#include <vector>

namespace kestrine {

// The declared kind of a column; each maps to one SQL type and one value type of the records.
enum class ColumnKind { Text, Integer, Real, Blob, Boolean, DateTime };

template <ColumnKind K> struct KindTraits;
template <> struct KindTraits<ColumnKind::Text> {
    using Type = QString;
};
template <> struct KindTraits<ColumnKind::Integer> {
    using Type = qint64;
};
template <> struct KindTraits<ColumnKind::Real> {
    using Type = double;
};
template <> struct KindTraits<ColumnKind::Blob> {
    using Type = QByteArray;
};
template <> struct KindTraits<ColumnKind::Boolean> {
    using Type = bool;
};
template <> struct KindTraits<ColumnKind::DateTime> {
    using Type = QDateTime;
};

template <ColumnKind K> using KindType = typename KindTraits<K>::Type;
// The type of a record field: the kind's value, optional when the column is nullable.
template <ColumnKind K, bool Nullable>
using FieldType = std::conditional_t<Nullable, std::optional<KindType<K>>, KindType<K>>;

// The SQL expression of the date-time default `now`: the current Unix time in whole seconds.
#define KESTRINE_SQL_NOW "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))"

// One column as declared: everything the CREATE TABLE text, the records and the checks follow from.
struct ColumnInfo {
    const char* name; // SQL name
    const char* field; // field name in the row and insert records
    ColumnKind kind;
    bool nullable;
    bool required; // an insert must give it: NOT NULL, no default, not a key SQLite assigns
    const char* defaultSql; // "" for none, else a literal or a parenthesised expression
    const char* constraint; // "" for none; the boolean CHECK is added from the kind
    int maxLength; // 0 for none, else text length 1..maxLength checked before writes

    QString sqlType() const;
    bool hasDefault() const { return defaultSql[0] != '\0'; }
    bool isAutoIncrement() const;
    // `"name" TYPE NOT NULL DEFAULT ... constraint`, as in CREATE TABLE and ALTER TABLE ADD COLUMN.
    QString definition() const;
    // The validation text for a present value, or empty when the value is acceptable.
    QString check(const SqlValue& value) const;
};

// One table as declared: name, columns in order, primary key.
class TableInfo final {
public:
    TableInfo(const char* name, const char* rowRecord, std::initializer_list<ColumnInfo> columns,
        std::initializer_list<const char*> primaryKey);

    const QString& name() const { return _name; }
    const QString& rowRecordName() const { return _rowRecord; }
    const std::vector<ColumnInfo>& columns() const { return _columns; }
    int columnCount() const { return int(_columns.size()); }
    const QStringList& columnNames() const { return _columnNames; }
    // The record field names of the columns, made once, for validation errors.
    const QStringList& fieldNames() const { return _fieldNames; }
    const QStringList& primaryKey() const { return _primaryKey; }
    int indexOf(const QString& column) const { return int(_columnNames.indexOf(column)); }

    // True when the key is one INTEGER column, which is then SQLite's row id.
    bool hasIntegerRowKey() const { return _integerRowKey; }
    // Insert records of tables without an integer row key carry SQLite's `rowid` as a last field.
    bool hasRowidField() const { return !_integerRowKey; }
    // Columns plus the `rowid` field where there is one: the cells of an insert record.
    int cellCount() const { return columnCount() + (hasRowidField() ? 1 : 0); }
    QString cellName(int cell) const;

    // CREATE TABLE IF NOT EXISTS "name" (columns[, PRIMARY KEY (...)]);
    const QString& createStatement() const { return _create; }
    // The quoted column list in column order, for typed selects.
    const QString& selectList() const { return _selectList; }
    // The same list qualified and aliased with a prefix ("t"."c" AS "t.c"), for joins.
    QString prefixedSelectList(const QString& alias) const;

    // Checks present cells (bit i of `present` for cell i) and, when inserting, the required columns.
    InvalidDataError::FieldErrors validate(const SqlValue* cells, quint64 present, bool inserting) const;

private:
    QString _name;
    QString _rowRecord;
    std::vector<ColumnInfo> _columns;
    QStringList _columnNames;
    QStringList _fieldNames;
    QStringList _primaryKey;
    bool _integerRowKey = false;
    QString _create;
    QString _selectList;
};

// Quotes an SQL identifier in double quotes, doubling any inside.
QString quoteIdentifier(const QString& name);

} // namespace kestrine
