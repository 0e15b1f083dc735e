#pragma once

#include "core/errors/app_failure.h"
#include "core/persistence/executor.h"

namespace kestrine {

// The single-row lookup: none when no row matches, the row when exactly one does, and a state
// error when more than one does. `db` must outlive the wait.
template <class T> QCoro::Task<std::optional<typename T::RowType>> selectSingle(Executor& db, Query query)
{
    query.limit = 2;
    auto selecting = db.select<T>(std::move(query));
    auto rows = co_await std::move(selecting);
    if (rows.size() > 1) {
        throw StateError(QStringLiteral("查询到多条记录，只应有一条"));
    }
    if (rows.empty()) {
        co_return std::nullopt;
    }
    co_return std::move(rows.front());
}

} // namespace kestrine
