#pragma once

#include "core/persistence/tables/learning_tables.h"

#include <qcoro/qcorotask.h>

namespace kestrine {

class Executor;

// The one place that decides whether a notebook, document or annotation row exists, is live and
// belongs to the owner. Made per operation over the database or an open transaction of it, so its
// reads see that transaction's own writes. A row of another owner and a soft-deleted row are
// refused exactly like a missing one.
class LocalAccess final {
public:
    LocalAccess(Executor& executor, qint64 ownerId)
        : _executor(&executor)
        , _ownerId(ownerId)
    {
    }

    qint64 ownerId() const { return _ownerId; }

    // Fails with "笔记本不存在".
    QCoro::Task<Notebook> notebook(QString id) const;
    // Fails with "资料不存在", or with the notebook's failure.
    QCoro::Task<Document> document(QString id) const;
    // Fails with "批注不存在", or with the document's failure.
    QCoro::Task<Annotation> annotation(QString id) const;

    // Raises local_version of the row with this id by one. No owner or deletion filter: callers have
    // checked the row already. An unknown id changes nothing.
    QCoro::Task<> bump(const TableDescription& table, QString id) const;

private:
    static QCoro::Task<> runBump(Executor* executor, QString sql, SqlArgs args, TableSet changed);

    Executor* _executor;
    qint64 _ownerId;
};

} // namespace kestrine
