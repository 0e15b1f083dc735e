/*
 * Runs database work on a background thread that takes jobs from a queue and hands results back to
 * the thread that asked. callOnWorker wraps the work in a job, post queues it, loop runs it or
 * fails it, and the completion then finishes through the caller's context object. The queue, the
 * stop flag and the stop callback are shared between threads under `_mutex`. A process-wide set of
 * live workers lets stopAll end their threads when the application object is destroyed.
 */
#include "core/persistence/database_worker.h"

#include "core/errors/app_failure.h"
#include "core/persistence/connection.h"
#include "platform/startup_marks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <unordered_set>

namespace kestrine {

namespace {

std::exception_ptr closedWorkerError()
{
    return std::make_exception_ptr(StateError(QStringLiteral("数据库已关闭")));
}

struct DatabaseWorkerRegistry {
    std::mutex mutex;
    std::unordered_set<DatabaseWorker*> workers;
};

DatabaseWorkerRegistry& databaseWorkerRegistry()
{
    // Never destroyed: workers may unregister during the process's own teardown.
    static auto* registry = new DatabaseWorkerRegistry;
    return *registry;
}

void databaseWorkerRegisterShutdownOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { qAddPostRoutine(&DatabaseWorker::stopAll); });
}

} // namespace

DatabaseWorker::DatabaseWorker(QString path, std::function<void(Connection&)> openStep)
    : _path(std::move(path))
    , _openStep(std::move(openStep))
{
    databaseWorkerRegisterShutdownOnce();
    {
        DatabaseWorkerRegistry& registry = databaseWorkerRegistry();
        std::lock_guard lock(registry.mutex);
        registry.workers.insert(this);
    }
    // Started in the constructor body, when the mutex, queue and condition variable that loop uses
    // already exist.
    _thread = std::thread([this] { loop(); });
}

DatabaseWorker::~DatabaseWorker()
{
    {
        // stopAll holds this same lock while it walks the set, so a destructor on another thread
        // waits here and the pointers stopAll uses stay valid.
        DatabaseWorkerRegistry& registry = databaseWorkerRegistry();
        std::lock_guard lock(registry.mutex);
        registry.workers.erase(this);
    }
    stop();
    join();
}

void DatabaseWorker::stopAll()
{
    DatabaseWorkerRegistry& registry = databaseWorkerRegistry();
    std::lock_guard lock(registry.mutex);
    for (DatabaseWorker* worker : registry.workers) {
        worker->stop();
        worker->join();
    }
}

void DatabaseWorker::post(Job job)
{
    {
        std::lock_guard lock(_mutex);
        // Tested under the lock that stop() takes to set the flag, so a job is either queued
        // before the stop and still handled by loop, or failed below.
        if (!_stopping) {
            _queue.push_back(std::move(job));
            _wake.notify_one();
            return;
        }
    }
    // Called without the lock, so a failure handler may itself call post or stop.
    job.fail(closedWorkerError());
}

void DatabaseWorker::stop(std::function<void()> done)
{
    std::lock_guard lock(_mutex);
    // Only the first stop counts: a later call, such as the destructor's, neither replaces the
    // first `done` nor runs its own.
    if (_stopping) {
        return;
    }
    _stopping = true;
    _onStopped = std::move(done);
    _wake.notify_one();
}

void DatabaseWorker::join()
{
    // A thread cannot join itself, and one already joined is not joinable, so repeated calls do
    // nothing.
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) {
        _thread.join();
    }
}

void DatabaseWorker::loop()
{
    Connection connection(_path);
    while (true) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return !_queue.empty() || _stopping; });
            if (_queue.empty()) {
                break; // stopping, and every job posted before is done
            }
            job = std::move(_queue.front());
            _queue.pop_front();
        }
        if (job.needsOpen && !connection.isOpen()) {
            try {
                connection.open();
                _openStep(connection);
                platform::markStartup("database opened");
            } catch (...) {
                // The open failed: every request waiting for it fails with the same error. The next
                // request tries the whole open again.
                const std::exception_ptr error = std::current_exception();
                // `_openStep` can throw after open() succeeded; without this close the next job
                // would find a connection whose setup never finished.
                connection.close();
                std::deque<Job> waiting;
                {
                    std::lock_guard lock(_mutex);
                    waiting.swap(_queue);
                }
                job.fail(error);
                for (auto& other : waiting) {
                    other.fail(error);
                }
                continue;
            }
        }
        // An exception escaping here would end the process; the jobs callOnWorker builds catch
        // their own.
        job.run(connection);
    }
    connection.close();
    std::function<void()> done;
    {
        std::lock_guard lock(_mutex);
        done = std::move(_onStopped);
    }
    if (done) {
        done();
    }
}

Completion<> callOnWorker(
    DatabaseWorker* worker, QObject* context, std::function<void(Connection&)> work, bool needsOpen)
{
    Completion<> done;
    const auto finish = [done, context](std::exception_ptr error) {
        done.completeFrom(context, [error](Completion<>& call) {
            if (error) {
                call.fail(error);
            } else {
                call.complete();
            }
        });
    };
    if (!worker) {
        finish(closedWorkerError());
        return done;
    }
    DatabaseWorker::Job job;
    job.needsOpen = needsOpen;
    // Exceptions from the work become a value here, so `finish` is reached on success and on
    // failure alike.
    job.run = [work = std::move(work), finish](Connection& connection) {
        std::exception_ptr error;
        try {
            work(connection);
        } catch (...) {
            error = std::current_exception();
        }
        finish(error);
    };
    job.fail = finish;
    worker->post(std::move(job));
    return done;
}

} // namespace kestrine
