#pragma once

#include "core/providers/provider_container.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace kestrine {
class AppPaths;
class PlatformFolders;
} // namespace kestrine

namespace kestrine::test {

// Points HOME and the XDG folders at a fresh temporary folder for this process, before Qt starts.
void isolateHome();

// The absolute path of a file of the project's sources, e.g. "src/main.cpp".
QString sourceFile(const QString& relative);

// Sets an environment variable for one test and puts the earlier value (or its absence) back.
class ScopedEnvironmentVariable final {
public:
    ScopedEnvironmentVariable(const char* name, const QByteArray& value);
    ~ScopedEnvironmentVariable();
    Q_DISABLE_COPY_MOVE(ScopedEnvironmentVariable)

private:
    const char* _name;
    std::optional<QByteArray> _previous;
};

// A temporary documents / support / temporary folder triple, for one test. A container reaches it
// through override(); fresh paths over it come from paths().
class TemporaryStorage final {
public:
    TemporaryStorage();
    ~TemporaryStorage();
    std::shared_ptr<PlatformFolders> folders() const { return _folders; }
    // Points a container's platform folders (and so its storage root) here.
    ProviderOverride override() const;
    // A storage root over these folders that has not been resolved yet.
    std::shared_ptr<AppPaths> paths() const;
    QString documents() const;
    QString support() const;
    QString temporary() const;
    QString path(const QString& relative) const;

private:
    QTemporaryDir _dir;
    std::shared_ptr<PlatformFolders> _folders;
};

namespace detail {
// QCoro::waitFor never returns when the task fails; these turn a failure into a value first.
template <class T> QCoro::Task<bool> settle(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error)
{
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    co_return true;
}

inline QCoro::Task<bool> settleVoid(QCoro::Task<> task, std::exception_ptr& error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

// Runs a task to its end on a nested event loop (tests only); a failed task rethrows its error.
template <class T> T await(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::settleVoid(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<T> value;
        QCoro::waitFor(detail::settle<T>(std::move(task), value, error));
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }
}

} // namespace kestrine::test
