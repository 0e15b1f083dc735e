#pragma once

#include "core/async/subscription.h"
#include "features/notebooks/domain/notebook_entity.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <vector>

namespace kestrine {

// The owner's notebooks. No operation creates, archives or deletes one.
class NotebookRepository {
public:
    using ListCallback = std::function<void(std::vector<NotebookEntity>)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    virtual ~NotebookRepository() = default;

    virtual QCoro::Task<std::optional<NotebookEntity>> findById(QString id) = 0;
    // The user's live notebooks, newest edit first: at once, then after every write to notebooks.
    // For a user other than the repository's owner: one empty list and nothing more.
    virtual Subscription watchAll(qint64 userId, ListCallback onData, ErrorCallback onError = {}) = 0;
    // Fails with "笔记本不存在", "名称需为 1～80 字" or "请选择 L1～L6 等级" before writing.
    virtual QCoro::Task<> update(NotebookEntity notebook) = 0;
};

} // namespace kestrine
