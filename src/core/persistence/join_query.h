#pragma once

#include "core/persistence/expression.h"
#include "core/persistence/table_info.h"

namespace kestrine {

// A select over joined tables. Every column comes back under "<table>.<column>", so each side is
// read with its table's `map(row, "<table>")` (`mapOptional` for the side of a left join).
//
//   auto q = JoinQuery::from<DocumentsTable>()
//                .innerJoin<NotebooksTable>(DocumentsTable::notebookId == NotebooksTable::id)
//                .where(DocumentsTable::deletedAt.isNull());
class JoinQuery final {
public:
    template <class T> static JoinQuery from()
    {
        JoinQuery query;
        query._tables.push_back({ &T::info(), Kind::From, {} });
        return query;
    }
    template <class T> JoinQuery& innerJoin(Expr on)
    {
        _tables.push_back({ &T::info(), Kind::Inner, std::move(on) });
        return *this;
    }
    // Joins a table only to test its columns in the condition: none of them is selected, so a
    // large text of the joined rows is never read for every row of the result.
    template <class T> JoinQuery& innerJoinForFilter(Expr on)
    {
        _tables.push_back({ &T::info(), Kind::Inner, std::move(on), false });
        return *this;
    }
    template <class T> JoinQuery& leftJoin(Expr on)
    {
        _tables.push_back({ &T::info(), Kind::Left, std::move(on) });
        return *this;
    }
    JoinQuery& where(Expr condition)
    {
        _query.where = std::move(condition);
        return *this;
    }
    JoinQuery& orderBy(std::vector<OrderingTerm> terms)
    {
        _query.orderBy = std::move(terms);
        return *this;
    }
    JoinQuery& limit(qint64 count, qint64 offset = 0)
    {
        _query.limit = count;
        _query.offset = offset;
        return *this;
    }

    // The statement and its arguments.
    QString sql(SqlArgs& args) const;
    // The tables it reads, for watching.
    TableSet tables() const;

private:
    enum class Kind { From, Inner, Left };
    struct Entry {
        const TableInfo* table;
        Kind kind;
        Expr on;
        bool selected = true;
    };
    std::vector<Entry> _tables;
    Query _query;
};

} // namespace kestrine
