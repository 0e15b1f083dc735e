/*
 * Runs SQLite work for one database on a DatabaseWorker, while callers await the results as
 * coroutines. submit() and beginTransaction() both pass through waitForTurn(), which first waits
 * for the preparation that finds the file and creates the worker, then for a gate that holds other
 * work back while a transaction is open. endTransaction() opens that gate again for those queued
 * behind it. Finished writes name their tables, and the watchers reading those tables run their
 * queries again. close() marks the database closed before it wakes the waiters, so they fail
 * instead of going on.
 */
#include "core/persistence/app_database.h"

#include "core/errors/app_failure.h"
#include "core/persistence/connection.h"
#include "core/persistence/database_worker.h"
#include "core/persistence/migration_strategy.h"
#include "core/storage/app_paths.h"
#include "core/storage/platform_folders.h"

#include <stdexcept>

#include <QDir>
#include <QLoggingCategory>

#include <sqlite3.h>

namespace kestrine {

Q_LOGGING_CATEGORY(lcDatabase, "kestrine.database", QtWarningMsg)

namespace {

// SQLite's folder for temporary files is a setting of the whole process, SQLite's own: it is set by
// the first database of the storage root that prepares and left alone afterwards (a restore creates
// a second database in the same run).
bool g_temporaryFolderChosen = false;

// The flag is set before the folder is looked at, so an empty answer also counts as the choice and
// SQLite keeps its own default for the rest of the run.
void chooseTemporaryFolderOnce(const PlatformFolders& folders)
{
    if (g_temporaryFolderChosen) {
        return;
    }
    g_temporaryFolderChosen = true;
    const QString folder = folders.temporary();
    if (folder.isEmpty()) {
        return;
    }
    // SQLite expects this string in memory from its own allocator, hence sqlite3_mprintf, and
    // expects it set before a connection opens; prepare() calls this before the worker exists.
    sqlite3_temp_directory = sqlite3_mprintf("%s", QDir::toNativeSeparators(folder).toUtf8().constData());
}

StateError closedError()
{
    return StateError(QStringLiteral("数据库已关闭"));
}

} // namespace

// `_paths` is filled in after the delegated constructor has queued startPreparation(). That works
// because the queued call runs from the event loop, not inside the constructor.
AppDatabase::AppDatabase(std::shared_ptr<AppPaths> paths, MigrationInputsSource migrationInputs)
    : AppDatabase(QString(), std::move(migrationInputs))
{
    _paths = std::move(paths);
}

AppDatabase::AppDatabase(QString filePath, MigrationInputsSource migrationInputs)
    : _requestedPath(std::move(filePath))
    , _migrationInputs(std::move(migrationInputs))
{
    QMetaObject::invokeMethod(this, &AppDatabase::startPreparation, Qt::QueuedConnection);
}

AppDatabase::~AppDatabase()
{
    _closed = true;
    for (auto& [id, watcher] : _watchers) {
        watcher->cancelled = true;
    }
    _watchers.clear();
    // Joins the worker: no result can arrive for this object after this point.
    _worker.reset();
}

const MigrationStrategy& AppDatabase::migration()
{
    return MigrationStrategy::instance();
}

void AppDatabase::startPreparation()
{
    if (_preparation != Preparation::Idle || _closed || _worker) {
        return;
    }
    _preparation = Preparation::Running;
    // Renewed before prepare() starts, because prepare() runs inline until it first suspends. With
    // a given file path and no source of migration inputs it never suspends, so
    // finishPreparation() completes this very object before the call returns.
    _prepared = Completion<>();
    prepare(this);
}

// True means there is nothing to wait for, not that preparation succeeded; checkPrepared() tells
// the difference. Idle stands for "not started" and for "failed last time" alike, so a call after
// a failure clears the old error and tries again.
bool AppDatabase::preparationSettled()
{
    if (_closed) {
        return true;
    }
    if (_preparation == Preparation::Idle) {
        _preparationError = nullptr;
        startPreparation();
    }
    return _preparation != Preparation::Running;
}

void AppDatabase::checkPrepared() const
{
    if (_closed) {
        throw closedError();
    }
    if (_preparation != Preparation::Ready && _preparationError) {
        std::rethrow_exception(_preparationError);
    }
}

// A closed database lets callers through so that waitForTurn() reaches its closed check instead of
// queueing. Otherwise even a plain statement must find the queue empty, or late statements could
// keep overtaking a transaction that waits.
bool AppDatabase::tryPassGate(bool transaction)
{
    if (_closed) {
        return true;
    }
    if (!_transactionOpen && _gateWaiters.empty()) {
        _transactionOpen = transaction;
        return true;
    }
    return false;
}

Completion<> AppDatabase::queueAtGate(bool transaction)
{
    Completion<> turn;
    _gateWaiters.push_back({ turn, transaction });
    return turn;
}

// The database may be destroyed while the folder or the inputs are being read. What is needed from
// it is therefore copied before the first suspension, and `self` is checked before it is used
// again.
QCoro::Task<> AppDatabase::prepare(QPointer<AppDatabase> self)
{
    QString path = self->_requestedPath;
    const std::shared_ptr<AppPaths> paths = self->_paths;
    const MigrationInputsSource asking = self->_migrationInputs;
    std::exception_ptr error;
    if (path.isEmpty() && !paths) {
        error = std::make_exception_ptr(std::invalid_argument("a database needs a file or a storage root"));
    } else if (path.isEmpty()) {
        chooseTemporaryFolderOnce(paths->folders());
        try {
            auto resolving = paths->db();
            const QString folder = co_await std::move(resolving);
            path = Stores::database.in(folder);
        } catch (...) {
            error = std::current_exception();
        }
    }
    MigrationInputs inputs;
    if (!error && asking) {
        try {
            auto reading = asking();
            inputs = co_await std::move(reading);
        } catch (...) {
            // Nothing known: an upgrade then keeps older queued changes held rather than guess.
            qCWarning(lcDatabase) << "what an upgrade needs to know could not be read";
        }
    }
    if (self) {
        self->finishPreparation(path, error, inputs);
    }
}

void AppDatabase::finishPreparation(QString path, std::exception_ptr error, MigrationInputs inputs)
{
    // close() has already completed `_prepared`, so nobody is left waiting here, and no worker may
    // be created after it.
    if (_closed) {
        return;
    }
    if (error) {
        qCWarning(lcDatabase) << "the database folder is not available";
        _preparation = Preparation::Idle;
        _preparationError = error;
    } else {
        _filePath = path;
        _worker = std::make_unique<DatabaseWorker>(
            path, [inputs](Connection& c) { MigrationStrategy::instance().open(c, inputs); });
        _preparation = Preparation::Ready;
    }
    // Completed through a copy, in case a waiter resumes inside complete() and starts a new
    // attempt, which assigns `_prepared` afresh.
    Completion<> prepared = _prepared;
    prepared.complete();
}

QCoro::Task<> AppDatabase::waitForTurn(bool transaction)
{
    if (!preparationSettled()) {
        Completion<> prepared = _prepared;
        co_await prepared;
    }
    checkPrepared();
    if (!tryPassGate(transaction)) {
        Completion<> turn = queueAtGate(transaction);
        co_await turn;
    }
    // close() completes the turns of queued callers too, so being woken does not prove that the
    // gate was granted.
    if (_closed) {
        throw closedError();
    }
}

// When `work` throws, the exception leaves at the await and no watcher is told of `writes`.
QCoro::Task<> AppDatabase::submit(std::function<void(Connection&)> work, TableSet writes)
{
    QCoro::Task<> waiting = waitForTurn(false);
    co_await std::move(waiting);
    Completion<> call = callOnWorker(_worker.get(), this, std::move(work));
    co_await call;
    if (!writes.isEmpty()) {
        notifyTablesChanged(writes);
    }
}

QCoro::Task<std::shared_ptr<Executor>> AppDatabase::beginTransaction()
{
    QCoro::Task<> waiting = waitForTurn(true);
    co_await std::move(waiting);
    std::exception_ptr error;
    // IMMEDIATE takes the write lock at once, so a conflict over it shows here and not at the
    // first write inside the transaction.
    std::function<void(Connection&)> begin = [](Connection& c) { c.execute(QStringLiteral("BEGIN IMMEDIATE")); };
    try {
        Completion<> call = callOnWorker(_worker.get(), this, std::move(begin));
        co_await call;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // waitForTurn() has already marked the gate as taken; without giving it back, everything
        // queued behind a failed BEGIN would wait for good.
        endTransaction({}, false);
        std::rethrow_exception(error);
    }
    co_return std::make_shared<TransactionExecutor>(this, nullptr, 0);
}

// Skips preparation and the gate. Work belonging to an open transaction has to come this way:
// through submit() it would queue behind the transaction it is part of.
QCoro::Task<> AppDatabase::runDirect(std::function<void(Connection&)> work)
{
    // While close() waits for the worker to stop, `_worker` is still set, so the pointer alone
    // does not tell that the database is closed.
    DatabaseWorker* worker = _closed ? nullptr : _worker.get();
    Completion<> call = callOnWorker(worker, this, std::move(work));
    co_await call;
}

void AppDatabase::endTransaction(const TableSet& committedWrites, bool committed)
{
    _transactionOpen = false;
    releaseGate();
    if (committed && !committedWrites.isEmpty()) {
        notifyTablesChanged(committedWrites);
    }
}

// Lets waiters in by order of arrival, up to and including the first transaction. With statement,
// statement, transaction, statement queued, the first three pass and the last stays until that
// transaction ends.
void AppDatabase::releaseGate()
{
    while (!_transactionOpen && !_gateWaiters.empty()) {
        GateWaiter waiter = _gateWaiters.front();
        _gateWaiters.pop_front();
        // The waiter is off the queue and the gate marked before its turn completes, so code that
        // resumes there sees the new state.
        _transactionOpen = waiter.transaction;
        waiter.turn.complete();
    }
}

QCoro::Task<> AppDatabase::close()
{
    if (_closed) {
        co_return;
    }
    _closed = true;
    // Taken out of the member first, since an onDone callback may cancel its subscription and so
    // reach removeWatcher() during this loop.
    const auto watchers = std::exchange(_watchers, {});
    for (const auto& [id, watcher] : watchers) {
        watcher->cancelled = true;
        if (watcher->onDone) {
            watcher->onDone();
        }
    }
    // Callers still waiting for the connection or for a transaction fail with the closed error.
    auto gateWaiters = std::exchange(_gateWaiters, {});
    for (auto& waiter : gateWaiters) {
        waiter.turn.complete();
    }
    Completion<> prepared = _prepared;
    prepared.complete();
    if (_worker) {
        // Resumes on this thread once the worker has closed the connection and is about to end.
        Completion<> stopped;
        QPointer<QObject> context = this;
        _worker->stop([context, stopped]() {
            stopped.completeFrom(context.data(), [](Completion<>& done) { done.complete(); });
        });
        co_await stopped;
        _worker.reset();
    }
}

// `readsFrom` is not worked out from the SQL: a change to a table left out of it does not run the
// query again.
WatchSubscription AppDatabase::watchRaw(QString sql, SqlArgs args, TableSet readsFrom,
    std::function<void(SqlResult)> onData, ErrorCallback onError, std::function<void()> onDone)
{
    return addWatcher(std::make_shared<detail::TypedQueryWatcher<SqlResult>>(
                          [sql = std::move(sql), args = std::move(args)](Connection& c) { return c.query(sql, args); },
                          std::move(onData), std::move(onError)),
        std::move(readsFrom), std::move(onDone));
}

WatchSubscription AppDatabase::watchJoin(
    const JoinQuery& query, std::function<void(SqlResult)> onData, ErrorCallback onError, std::function<void()> onDone)
{
    SqlArgs args;
    // Building the SQL also fills `args`, so it must come before `args` is moved into watchRaw().
    QString sql = query.sql(args);
    return watchRaw(
        std::move(sql), std::move(args), query.tables(), std::move(onData), std::move(onError), std::move(onDone));
}

WatchSubscription AppDatabase::addWatcher(
    std::shared_ptr<detail::QueryWatcher> watcher, TableSet tables, std::function<void()> onDone)
{
    if (_closed) {
        if (onDone) {
            onDone();
        }
        return {};
    }
    watcher->tables = std::move(tables);
    watcher->onDone = std::move(onDone);
    const quint64 id = ++_nextWatcherId;
    // Registered before the first run starts, so a change that arrives during that run already
    // finds the watcher and marks it dirty.
    _watchers.emplace(id, watcher);
    driveWatcher(this, watcher);
    return WatchSubscription(this, id);
}

void AppDatabase::removeWatcher(quint64 id)
{
    const auto it = _watchers.find(id);
    if (it == _watchers.end()) {
        return;
    }
    // A run in progress holds its own reference to the watcher; the flag keeps driveWatcher() from
    // starting another round.
    it->second->cancelled = true;
    _watchers.erase(it);
}

void AppDatabase::notifyTablesChanged(const TableSet& tables)
{
    // Collected first because running a watcher may add or remove others, which would upset
    // iteration over the map. One removed meanwhile is caught by its cancelled flag below.
    std::vector<std::shared_ptr<detail::QueryWatcher>> affected;
    for (const auto& [id, watcher] : _watchers) {
        if (watcher->tables.intersects(tables)) {
            affected.push_back(watcher);
        }
    }
    for (const auto& watcher : affected) {
        if (watcher->cancelled) {
            continue;
        }
        if (watcher->running) {
            watcher->dirty = true; // runs again once the current run has delivered
        } else {
            driveWatcher(this, watcher);
        }
    }
}

QCoro::Task<> AppDatabase::driveWatcher(QPointer<AppDatabase> self, std::shared_ptr<detail::QueryWatcher> watcher)
{
    watcher->running = true;
    do {
        // Cleared before the run, so a change during it is not lost. Three changes during one run
        // set the same flag and lead to one further run, not three.
        watcher->dirty = false;
        co_await watcher->runOnce(*self);
        if (!self) {
            co_return;
        }
    } while (watcher->dirty && !watcher->cancelled);
    watcher->running = false;
}

WatchSubscription::WatchSubscription(AppDatabase* database, quint64 id)
    : _database(database)
    , _id(id)
{
}

WatchSubscription::WatchSubscription(WatchSubscription&& other) noexcept
    : _database(std::exchange(other._database, nullptr))
    , _id(other._id)
{
}

WatchSubscription& WatchSubscription::operator=(WatchSubscription&& other) noexcept
{
    // Without this check, assigning a subscription to itself would cancel its own watcher.
    if (this != &other) {
        cancel();
        _database = std::exchange(other._database, nullptr);
        _id = other._id;
    }
    return *this;
}

void WatchSubscription::cancel()
{
    if (_database) {
        _database->removeWatcher(_id);
    }
    _database = nullptr;
}

bool WatchSubscription::isActive() const
{
    return _database && _database->hasWatcher(_id);
}

} // namespace kestrine
