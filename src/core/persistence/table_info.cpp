/*
 * Turns a table's column list into the SQL text and name lists used to create and query it, and
 * checks values before they are written. The TableInfo constructor does the SQL work up front:
 * each column renders its own definition, and the pieces are joined into the CREATE TABLE
 * statement and the select list. Validation later walks the same column order, matching column i
 * to cell i and bit i.
 */
#include "core/persistence/table_info.h"

namespace kestrine {

QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    // SQL escapes a quote inside a quoted identifier by doubling it: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString ColumnInfo::sqlType() const
{
    switch (kind) {
    case ColumnKind::Text:
        return QStringLiteral("TEXT");
    case ColumnKind::Real:
        return QStringLiteral("REAL");
    case ColumnKind::Blob:
        return QStringLiteral("BLOB");
    case ColumnKind::Integer:
    case ColumnKind::Boolean:
    case ColumnKind::DateTime:
        return QStringLiteral("INTEGER");
    }
    return {};
}

bool ColumnInfo::isAutoIncrement() const
{
    return QByteArrayView(constraint).contains("AUTOINCREMENT");
}

QString ColumnInfo::definition() const
{
    const QString quoted = quoteIdentifier(QString::fromUtf8(name));
    QString text
        = quoted + QLatin1Char(' ') + sqlType() + (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (hasDefault()) {
        text += QStringLiteral(" DEFAULT ") + QString::fromUtf8(defaultSql);
    }
    QStringList constraints;
    // SQLite has no boolean type and an INTEGER column would take 2 as well, so the CHECK enforces
    // 0 or 1. A NULL still passes a CHECK, so nullable columns keep working.
    if (kind == ColumnKind::Boolean) {
        constraints << QStringLiteral("CHECK (%1 IN (0, 1))").arg(quoted);
    }
    if (constraint[0] != '\0') {
        constraints << QString::fromUtf8(constraint);
    }
    if (!constraints.isEmpty()) {
        text += QLatin1Char(' ') + constraints.join(QLatin1Char(' '));
    }
    return text;
}

QString ColumnInfo::check(const SqlValue& value) const
{
    // A limit of 0 switches off both bounds, so empty text then passes; with a limit of 5, lengths
    // 1 to 5 pass.
    if (maxLength <= 0 || value.type() != SqlValue::Type::Text) {
        return {};
    }
    // Lengths count UTF-16 code units, as everywhere in the system.
    const qsizetype length = value.text().size();
    if (length < 1) {
        return QStringLiteral("Must at least be 1 characters long.");
    }
    if (length > maxLength) {
        return QStringLiteral("Must at most be %1 characters long.").arg(maxLength);
    }
    return {};
}

TableInfo::TableInfo(const char* name, const char* rowRecord, std::initializer_list<ColumnInfo> columns,
    std::initializer_list<const char*> primaryKey)
    : _name(QString::fromUtf8(name))
    , _rowRecord(QString::fromUtf8(rowRecord))
    , _columns(columns)
{
    for (const auto& column : _columns) {
        _columnNames << QString::fromUtf8(column.name);
        _fieldNames << QString::fromUtf8(column.field);
    }
    for (const char* key : primaryKey) {
        _primaryKey << QString::fromUtf8(key);
    }
    if (_primaryKey.size() == 1) {
        const int keyIndex = indexOf(_primaryKey.front());
        const ColumnKind kind = _columns[size_t(keyIndex)].kind;
        // Boolean and DateTime keys are also stored as INTEGER but don't count here.
        _integerRowKey = kind == ColumnKind::Integer;
    }

    bool autoIncrement = false;
    QStringList definitions;
    QStringList quotedNames;
    for (const auto& column : _columns) {
        definitions << column.definition();
        quotedNames << quoteIdentifier(QString::fromUtf8(column.name));
        autoIncrement = autoIncrement || column.isAutoIncrement();
    }
    _create = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(_name) + QStringLiteral(" (")
        + definitions.join(QStringLiteral(", "));
    // SQLite accepts AUTOINCREMENT only after PRIMARY KEY in the column's own constraint, so a
    // table-level clause would declare a second primary key and the statement would fail.
    if (!_primaryKey.isEmpty() && !autoIncrement) {
        QStringList keys;
        for (const auto& key : _primaryKey) {
            keys << quoteIdentifier(key);
        }
        _create += QStringLiteral(", PRIMARY KEY (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    _create += QStringLiteral(");");
    _selectList = quotedNames.join(QStringLiteral(", "));
}

QString TableInfo::cellName(int cell) const
{
    return cell < columnCount() ? _columnNames[cell] : QStringLiteral("rowid");
}

QString TableInfo::prefixedSelectList(const QString& alias) const
{
    QStringList parts;
    const QString table = quoteIdentifier(alias);
    for (const auto& column : _columnNames) {
        // Alias f and column id give "f"."id" AS "f.id", the name resolveColumns() looks up for
        // the prefix f.
        parts << table + QLatin1Char('.') + quoteIdentifier(column) + QStringLiteral(" AS ")
                + quoteIdentifier(alias + QLatin1Char('.') + column);
    }
    return parts.join(QStringLiteral(", "));
}

InvalidDataError::FieldErrors TableInfo::validate(const SqlValue* cells, quint64 present, bool inserting) const
{
    InvalidDataError::FieldErrors errors;
    for (int i = 0; i < columnCount(); ++i) {
        const auto& column = _columns[size_t(i)];
        const QString& field = _fieldNames[i];
        if (present & (quint64(1) << i)) {
            // A null in a NOT NULL column skips the length check, so a column gets at most one
            // error.
            if (!column.nullable && cells[i].isNull()) {
                errors.append({ field, QStringLiteral("This value can't be null.") });
                continue;
            }
            if (QString text = column.check(cells[i]); !text.isEmpty()) {
                errors.append({ field, text });
            }
        } else if (inserting && column.required) {
            // Absence matters only on insert; an update leaves out the columns it doesn't change.
            // The loop ends at the last column, so a rowid cell isn't checked.
            errors.append({ field, QStringLiteral("This value was required, but isn't present") });
        }
    }
    return errors;
}

} // namespace kestrine
