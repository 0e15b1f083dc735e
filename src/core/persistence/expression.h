#pragma once

#include "core/persistence/sql_value.h"

#include <optional>
#include <type_traits>

namespace kestrine {

// A piece of SQL with its `?` arguments: a condition, an ordering term or a join constraint.
// Values always travel as arguments; the SQL text comes from the table declarations or the caller's
// own constant text.
struct Expr {
    QString sql {};
    SqlArgs args {};

    static Expr raw(QString sql, SqlArgs args = {}) { return { std::move(sql), std::move(args) }; }
};

Expr operator&&(Expr left, Expr right);
Expr operator||(Expr left, Expr right);
Expr operator!(Expr inner);

struct OrderingTerm {
    Expr expr {};
    bool descending = false;
};

// A column of a declared table, qualified by its table name in SQL. V is the field's value type.
template <class V> struct Col {
    const char* table;
    const char* name;

    QString sql() const
    {
        return QLatin1Char('"') + QLatin1String(table) + QStringLiteral("\".\"") + QLatin1String(name)
            + QLatin1Char('"');
    }
    Expr expr() const { return { sql(), {} }; }
    Expr isNull() const { return { sql() + QStringLiteral(" IS NULL"), {} }; }
    Expr isNotNull() const { return { sql() + QStringLiteral(" IS NOT NULL"), {} }; }
    Expr isIn(const std::vector<V>& values) const { return in(values, QStringLiteral(" IN (")); }
    Expr isNotIn(const std::vector<V>& values) const { return in(values, QStringLiteral(" NOT IN (")); }
    Expr like(const QString& pattern) const requires std::same_as<V, QString>
    {
        return { sql() + QStringLiteral(" LIKE ?"), { pattern } };
    }
    OrderingTerm asc() const { return { expr(), false }; }
    OrderingTerm desc() const { return { expr(), true }; }

private:
    Expr in(const std::vector<V>& values, const QString& op) const
    {
        Expr e { sql() + op, {} };
        for (size_t i = 0; i < values.size(); ++i) {
            e.sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
            e.args.emplace_back(values[i]);
        }
        e.sql += QLatin1Char(')');
        return e;
    }
};

namespace detail {
template <class V> Expr compare(const Col<V>& column, const char* op, const V& value)
{
    return { column.sql() + QLatin1String(op) + QLatin1Char('?'), { SqlValue(value) } };
}
template <class V> Expr compare(const Col<V>& left, const char* op, const Col<V>& right)
{
    return { left.sql() + QLatin1String(op) + right.sql(), {} };
}
} // namespace detail

template <class V> Expr operator==(const Col<V>& c, const std::type_identity_t<V>& v)
{
    return detail::compare(c, " = ", v);
}
template <class V> Expr operator!=(const Col<V>& c, const std::type_identity_t<V>& v)
{
    return detail::compare(c, " <> ", v);
}
template <class V> Expr operator<(const Col<V>& c, const std::type_identity_t<V>& v)
{
    return detail::compare(c, " < ", v);
}
template <class V> Expr operator<=(const Col<V>& c, const std::type_identity_t<V>& v)
{
    return detail::compare(c, " <= ", v);
}
template <class V> Expr operator>(const Col<V>& c, const std::type_identity_t<V>& v)
{
    return detail::compare(c, " > ", v);
}
template <class V> Expr operator>=(const Col<V>& c, const std::type_identity_t<V>& v)
{
    return detail::compare(c, " >= ", v);
}
template <class V> Expr operator==(const Col<V>& left, const Col<V>& right)
{
    return detail::compare(left, " = ", right);
}
template <class V> Expr operator!=(const Col<V>& left, const Col<V>& right)
{
    return detail::compare(left, " <> ", right);
}

// What a typed select reads: an optional condition, the order and a limit.
struct Query {
    std::optional<Expr> where {};
    std::vector<OrderingTerm> orderBy {};
    std::optional<qint64> limit {};
    qint64 offset = 0;
};

namespace detail {
// " WHERE ... ORDER BY ... LIMIT ..." for a query, appending the arguments in order.
QString queryTail(const Query& query, SqlArgs& args);
} // namespace detail

} // namespace kestrine
