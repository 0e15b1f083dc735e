/*
 * Does the work the table templates and macros share, driven by runtime table data. For reads,
 * column names become result indices, which the key test then uses to spot an unmatched left join.
 * For writes, the cell array and its mask of present cells become a name/value list, or are
 * validated.
 */
#include "core/persistence/table_description.h"

namespace kestrine {

size_t qHash(const TableDescription& table, size_t seed)
{
    return qHashMulti(seed, table.aliasedName(), table.actualTableName(), quintptr(table.database()));
}

namespace detail {

void resolveColumns(const TableInfo& table, const SqlResult& result, const QString& prefix, int* indices)
{
    const QString lead = prefix.isEmpty() ? QString() : prefix + QLatin1Char('.');
    for (int i = 0; i < table.columnCount(); ++i) {
        indices[i] = result.indexOf(lead + table.columnNames()[i]);
    }
}

// One non-null part of a composite key is enough to count the row as found; a key column missing
// from the result counts as NULL.
bool keyIsNull(const TableInfo& table, const SqlRow& row, const int* indices)
{
    for (const auto& key : table.primaryKey()) {
        const int index = indices[table.indexOf(key)];
        if (index >= 0 && !row.value(index).isNull()) {
            return false;
        }
    }
    return true;
}

std::vector<std::pair<QString, SqlValue>> presentColumns(const TableInfo& table, const SqlValue* cells, quint64 present)
{
    std::vector<std::pair<QString, SqlValue>> columns;
    for (int i = 0; i < table.cellCount(); ++i) {
        if (present & (quint64(1) << i)) {
            columns.emplace_back(table.cellName(i), cells[i]);
        }
    }
    return columns;
}

size_t columnsHash(const std::vector<std::pair<QString, SqlValue>>& columns, size_t seed)
{
    for (const auto& [name, value] : columns) {
        seed = hashCombine(seed, qHashMulti(0, name, value));
    }
    return seed;
}

void throwIfInvalid(const TableInfo& table, const SqlValue* cells, quint64 present, bool inserting)
{
    auto errors = table.validate(cells, present, inserting);
    if (!errors.isEmpty()) {
        throw InvalidDataError(std::move(errors));
    }
}

} // namespace detail
} // namespace kestrine
