/*
 * Builds results and resolves column names to values. The names and their lookup table are made
 * once in the constructor and are const from then on, so copies of a result share them. SqlRow
 * stores no values and passes each lookup on to its result.
 */
#include "core/persistence/sql_result.h"

#include "core/errors/app_failure.h"

namespace kestrine {

SqlResult::SqlResult()
    : _columns(std::make_shared<const Columns>())
{
}

SqlResult::SqlResult(QStringList columns)
{
    auto shared = std::make_shared<Columns>();
    for (int i = 0; i < columns.size(); ++i) {
        // With duplicate names the first column wins, as SQLite's own lookups do.
        if (!shared->index.contains(columns[i])) {
            shared->index.insert(columns[i], i);
        }
    }
    // Moved only now, since the loop above still reads `columns`.
    shared->names = std::move(columns);
    _columns = std::move(shared);
}

// Values go onto the end of one flat list. A row of two values in a three-column result would
// shift each later row by one.
void SqlResult::appendRow(std::vector<SqlValue>&& values)
{
    for (auto& value : values) {
        _values.push_back(std::move(value));
    }
}

int SqlRow::columnCount() const
{
    return _result->columnCount();
}

const QStringList& SqlRow::columnNames() const
{
    return _result->columnNames();
}

bool SqlRow::contains(const QString& column) const
{
    return _result->indexOf(column) >= 0;
}

int SqlRow::indexOf(const QString& column) const
{
    return _result->indexOf(column);
}

const SqlValue& SqlRow::value(int column) const
{
    return _result->value(_row, column);
}

const SqlValue& SqlRow::value(const QString& column) const
{
    const int index = _result->indexOf(column);
    // A missing name gives -1, which the lookup by index doesn't check for.
    if (index < 0) {
        throw FormatError(QStringLiteral("The result has no column %1.").arg(column));
    }
    return value(index);
}

} // namespace kestrine
