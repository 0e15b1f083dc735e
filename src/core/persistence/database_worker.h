#pragma once

#include "core/async/completion.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class QObject;

namespace kestrine {

class Connection;

// The background thread that owns the one connection of a database file. Requests run one after
// another in the order they were posted; the connection is opened (and the schema brought up to
// date by `openStep`) before the first request that needs it.
class DatabaseWorker final {
public:
    struct Job {
        std::function<void(Connection&)> run;
        // Called instead of `run` when the job cannot run (the open failed, or the worker stopped).
        std::function<void(std::exception_ptr)> fail;
        bool needsOpen = true;
    };

    DatabaseWorker(QString path, std::function<void(Connection&)> openStep);
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    // From any thread. After stop() the job fails at once.
    void post(Job job);
    // Closes the connection after the jobs posted so far and ends the thread; `done` runs on the
    // worker once the connection is closed. Later posts fail.
    void stop(std::function<void()> done = {});
    // Waits for the thread to end (after stop()).
    void join();
    // Stops and joins every worker still alive. Runs as the application object goes away: a database
    // kept alive past that point (by a coroutine that can no longer resume) must not leave its
    // thread writing while the process tears down its globals.
    static void stopAll();

private:
    void loop();

    QString _path;
    std::function<void(Connection&)> _openStep;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _queue;
    bool _stopping = false;
    std::function<void()> _onStopped;
    std::thread _thread;
};

// Runs one piece of work on the worker for a coroutine on the UI thread: the completion finishes on
// the thread of `context` (through its event queue) with the work's exception, if any. A null
// worker (a closed database) fails it with the closed error.
Completion<> callOnWorker(
    DatabaseWorker* worker, QObject* context, std::function<void(Connection&)> work, bool needsOpen = true);

} // namespace kestrine
