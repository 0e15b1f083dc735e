#pragma once

#include "core/async/completion.h"
#include "core/persistence/executor.h"
#include "core/persistence/migration_strategy.h"
#include "core/persistence/query_watcher.h"
#include "core/persistence/schema.h"
#include "core/persistence/tables/app_tables.h"
#include "core/persistence/tables/capture_tables.h"
#include "core/persistence/tables/learning_tables.h"
#include "core/persistence/tables/library_tables.h"
#include "core/persistence/tables/material_tables.h"
#include "core/persistence/tables/note_annotation_tables.h"
#include "core/persistence/tables/study_tables.h"
#include "core/persistence/tables/sync_tables.h"
#include "core/persistence/tables/vocabulary_tables.h"
#include "core/persistence/transaction_executor.h"
#include "core/persistence/watch_subscription.h"

#include <QObject>

#include <deque>
#include <map>

namespace kestrine {

class AppPaths;
class DatabaseWorker;

// The one local database: the file "vellumix.sqlite" in the storage root's "db" folder, at schema
// version 26. Its connection lives on a worker thread that runs requests in order; callers await
// the results on the UI thread. The file is opened (and created or upgraded) on the first request.
//
// Every operation of Executor is available on it; watched queries re-run after every committed
// write through this database that touches one of their tables.
class AppDatabase final : public QObject, public Executor {
    Q_OBJECT
public:
    static constexpr int schemaVersion = 26;

    // What an upgrade of the file needs to know from outside it; asked for once per open, before
    // the file is opened. Without one (or when it fails) nothing is known.
    using MigrationInputsSource = std::function<QCoro::Task<MigrationInputs>()>;

    // The database of the storage root of `paths`. Returns at once; the connection is prepared on a
    // later turn of the event loop and requests issued before then wait for it.
    explicit AppDatabase(std::shared_ptr<AppPaths> paths, MigrationInputsSource migrationInputs = {});
    // The database in the given file (tools, tests).
    explicit AppDatabase(QString filePath, MigrationInputsSource migrationInputs = {});
    ~AppDatabase() override;
    Q_DISABLE_COPY_MOVE(AppDatabase)

    static const MigrationStrategy& migration();
    // The 22 tables and the index, in creation order.
    static const std::vector<SchemaEntity>& allSchemaEntities() { return schemaEntities(); }

    AppMetadataTable appMetadata { this };
    LocalUsersTable localUsers { this };
    NotebooksTable notebooks { this };
    DocumentsTable documents { this };
    AnnotationsTable annotations { this };
    ReadingProgressEntriesTable readingProgressEntries { this };
    StudyChaptersTable studyChapters { this };
    StudyCardsTable studyCards { this };
    CardReviewsTable cardReviews { this };
    LocalAssetsTable localAssets { this };
    SourcePagesTable sourcePages { this };
    InkNotesTable inkNotes { this };
    FoldersTable folders { this };
    SyncQueueTable syncQueue { this };
    ArticlesTable articles { this };
    LocalVocabulariesTable localVocabularies { this };
    LocalSentencesTable localSentences { this };
    UserBookReadRecordsTable userBookReadRecords { this };
    UserMaterialsTable userMaterials { this };
    LocalEpubChaptersTable localEpubChapters { this };
    AttachmentsTable attachments { this };
    NoteAnnotationsTable noteAnnotations { this };
    const SchemaEntity& idxSyncQueueStatus = syncQueueStatusIndex();

    // The file, once the connection is prepared (empty before).
    QString filePath() const { return _filePath; }
    // Callers waiting for their turn while a transaction holds the database (for tests that need
    // work to wait there).
    int waitingForTransaction() const { return int(_gateWaiters.size()); }
    // The watched queries in place (for tests of what keeps them).
    int watchedQueries() const { return int(_watchers.size()); }
    bool isClosed() const { return _closed; }

    // Completes and removes every watched query, closes the connection after the requests already
    // queued, and ends the worker. Requests after it fail with a state error. Closing again does
    // nothing.
    QCoro::Task<> close();

    using ErrorCallback = std::function<void(std::exception_ptr)>;

    // Watches rows of table T: delivers them at once, then again after every committed write
    // through this database that touches T.
    template <class T>
    WatchSubscription watch(Query query, std::function<void(std::vector<typename T::RowType>)> onData,
        ErrorCallback onError = {}, std::function<void()> onDone = {})
    {
        SqlArgs args;
        QString sql = detail::selectSql(T::info(), query, args);
        return addWatcher(std::make_shared<detail::TypedQueryWatcher<std::vector<typename T::RowType>>>(
                              [sql = std::move(sql), args = std::move(args)](
                                  Connection& c) { return detail::readRows<T>(c, sql, args); },
                              std::move(onData), std::move(onError)),
            TableSet { T::info().name() }, std::move(onDone));
    }
    // Watches a raw select that reads `readsFrom`.
    WatchSubscription watchRaw(QString sql, SqlArgs args, TableSet readsFrom, std::function<void(SqlResult)> onData,
        ErrorCallback onError = {}, std::function<void()> onDone = {});
    // Watches a join; it reads the joined tables.
    WatchSubscription watchJoin(const JoinQuery& query, std::function<void(SqlResult)> onData,
        ErrorCallback onError = {}, std::function<void()> onDone = {});

protected:
    QCoro::Task<> submit(std::function<void(Connection&)> work, TableSet writes) override;
    QCoro::Task<std::shared_ptr<Executor>> beginTransaction() override;

private:
    friend class TransactionExecutor;
    friend class WatchSubscription;
    struct GateWaiter {
        Completion<> turn;
        bool transaction = false;
    };
    enum class Preparation { Idle, Running, Ready };

    void startPreparation();
    // True when the connection is prepared, failed or closed; starts the preparation when none ran.
    bool preparationSettled();
    // Throws the closed error, or the failure of the preparation.
    void checkPrepared() const;
    // True when the caller may pass the gate at once (holding it from then on when `transaction`);
    // otherwise the caller queues with queueAtGate().
    bool tryPassGate(bool transaction);
    Completion<> queueAtGate(bool transaction);
    // Waits until the connection is prepared and this caller's turn at the gate has come (holding
    // the gate from then on when `transaction`); throws the closed error or the preparation's.
    QCoro::Task<> waitForTurn(bool transaction);
    static QCoro::Task<> prepare(QPointer<AppDatabase> self);
    void finishPreparation(QString path, std::exception_ptr error, MigrationInputs inputs);

    // Statements of the open transaction, straight to the worker.
    QCoro::Task<> runDirect(std::function<void(Connection&)> work);
    // Lets the next waiting callers in; after a commit, tells the watchers.
    void endTransaction(const TableSet& committedWrites, bool committed);
    void releaseGate();

    WatchSubscription addWatcher(
        std::shared_ptr<detail::QueryWatcher> watcher, TableSet tables, std::function<void()> onDone);
    void removeWatcher(quint64 id);
    bool hasWatcher(quint64 id) const { return _watchers.contains(id); }
    void notifyTablesChanged(const TableSet& tables);
    static QCoro::Task<> driveWatcher(QPointer<AppDatabase> self, std::shared_ptr<detail::QueryWatcher> watcher);

    std::shared_ptr<AppPaths> _paths;
    QString _requestedPath;
    MigrationInputsSource _migrationInputs;
    QString _filePath;
    std::unique_ptr<DatabaseWorker> _worker;
    bool _closed = false;

    Preparation _preparation = Preparation::Idle;
    std::exception_ptr _preparationError;
    // Finishes when the running preparation has settled (or the database closed).
    Completion<> _prepared;

    bool _transactionOpen = false;
    std::deque<GateWaiter> _gateWaiters;

    std::map<quint64, std::shared_ptr<detail::QueryWatcher>> _watchers;
    quint64 _nextWatcherId = 0;
};

} // namespace kestrine
