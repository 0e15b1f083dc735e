/*
 * Turns the joined tables and the query collected by the builder into one SELECT, with the
 * arguments its placeholders need in matching order.
 */
#include "core/persistence/join_query.h"

namespace kestrine {

QString JoinQuery::sql(SqlArgs& args) const
{
    QStringList columns;
    for (const auto& entry : _tables) {
        if (entry.selected) {
            columns << entry.table->prefixedSelectList(entry.table->name());
        }
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "));
    for (const auto& entry : _tables) {
        const QString name = quoteIdentifier(entry.table->name());
        switch (entry.kind) {
        case Kind::From:
            sql += QStringLiteral(" FROM ") + name;
            break;
        case Kind::Inner:
            sql += QStringLiteral(" INNER JOIN ") + name + QStringLiteral(" ON ") + entry.on.sql;
            break;
        case Kind::Left:
            sql += QStringLiteral(" LEFT OUTER JOIN ") + name + QStringLiteral(" ON ") + entry.on.sql;
            break;
        }
        // Arguments follow the order of the ON texts and go in before the tail's; the From entry's
        // empty condition adds none.
        args.insert(args.end(), entry.on.args.begin(), entry.on.args.end());
    }
    return sql + detail::queryTail(_query, args);
}

TableSet JoinQuery::tables() const
{
    TableSet names;
    // Tables joined only for filtering count too, since a change in them can alter the result.
    for (const auto& entry : _tables) {
        names.insert(entry.table->name());
    }
    return names;
}

} // namespace kestrine
