/*
 * Joins SQL conditions and turns a Query into the text that follows the table name. Text and
 * arguments travel together, and arguments are appended in the order of their `?` marks, since
 * they are matched by position.
 */
#include "core/persistence/expression.h"

namespace kestrine {

namespace {

Expr combine(Expr left, const char* op, Expr right)
{
    // Both sides are put in parentheses, so an OR inside one operand is not split by an AND around
    // it.
    Expr e { QLatin1Char('(') + left.sql + QStringLiteral(") ") + QLatin1String(op) + QStringLiteral(" (") + right.sql
            + QLatin1Char(')'),
        std::move(left.args) };
    for (auto& arg : right.args) {
        e.args.push_back(std::move(arg));
    }
    return e;
}

} // namespace

Expr operator&&(Expr left, Expr right)
{
    return combine(std::move(left), "AND", std::move(right));
}

Expr operator||(Expr left, Expr right)
{
    return combine(std::move(left), "OR", std::move(right));
}

Expr operator!(Expr inner)
{
    return { QStringLiteral("NOT (") + inner.sql + QLatin1Char(')'), std::move(inner.args) };
}

namespace detail {

QString queryTail(const Query& query, SqlArgs& args)
{
    QString sql;
    if (query.where) {
        sql += QStringLiteral(" WHERE ") + query.where->sql;
        args.insert(args.end(), query.where->args.begin(), query.where->args.end());
    }
    if (!query.orderBy.empty()) {
        sql += QStringLiteral(" ORDER BY ");
        for (size_t i = 0; i < query.orderBy.size(); ++i) {
            const auto& term = query.orderBy[i];
            if (i > 0) {
                sql += QStringLiteral(", ");
            }
            sql += term.expr.sql + (term.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
            args.insert(args.end(), term.expr.args.begin(), term.expr.args.end());
        }
    }
    if (query.limit) {
        sql += QStringLiteral(" LIMIT ?");
        args.emplace_back(*query.limit);
        // SQLite accepts OFFSET only after LIMIT, so an offset takes part only when a limit is
        // set: limit 10 with offset 20 appends 10, then 20.
        if (query.offset != 0) {
            sql += QStringLiteral(" OFFSET ?");
            args.emplace_back(query.offset);
        }
    }
    return sql;
}

} // namespace detail
} // namespace kestrine
