#pragma once

#include "core/persistence/executor.h"

#include <QPointer>

namespace kestrine {

class AppDatabase;

namespace detail {

// One watched query inside the database: which tables it reads and how to run it once.
class QueryWatcher {
public:
    virtual ~QueryWatcher() = default;
    // Runs the query and delivers the result (or the error) unless cancelled meanwhile.
    virtual QCoro::Task<> runOnce(Executor& database) = 0;

    TableSet tables;
    std::function<void()> onDone;
    bool running = false;
    bool dirty = false;
    bool cancelled = false;
};

template <class R> class TypedQueryWatcher final : public QueryWatcher {
public:
    TypedQueryWatcher(std::function<R(Connection&)> query, std::function<void(R)> onData,
        std::function<void(std::exception_ptr)> onError)
        : _query(std::move(query))
        , _onData(std::move(onData))
        , _onError(std::move(onError))
    {
    }

    QCoro::Task<> runOnce(Executor& database) override
    {
        std::optional<R> result;
        std::exception_ptr error;
        try {
            result.emplace(co_await database.run<R>(_query));
        } catch (...) {
            error = std::current_exception();
        }
        if (cancelled) {
            co_return;
        }
        if (error) {
            if (_onError) {
                _onError(error);
            }
        } else if (_onData) {
            _onData(std::move(*result));
        }
    }

private:
    std::function<R(Connection&)> _query;
    std::function<void(R)> _onData;
    std::function<void(std::exception_ptr)> _onError;
};

} // namespace detail
} // namespace kestrine
