#include "features/sync/data/library_pull.h"

#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/persistence/app_database.h"
#include "core/persistence/single_row.h"
#include "core/storage/app_paths.h"
#include "features/sync/data/article_file_store.h"
#include "features/sync/data/article_sync_gateway.h"
#include "features/sync/data/library_pull_articles.h"
#include "features/sync/data/sync_queue_store.h"

#include <QLoggingCategory>

#include <map>

namespace kestrine {

namespace {
Q_LOGGING_CATEGORY(lcLibraryPull, "kestrine.sync.pull", QtWarningMsg)

const QString kPullNoteSuffix = QStringLiteral(".md");
// The suffixes of a note's stem when its safe form is taken: short first, the whole digest after.
constexpr int kPullStemShortDigits = 8;
constexpr int kPullStemFullDigits = 64;

// A service folder's sync id when it is not empty.
std::optional<QString> pullFolderSyncId(const FolderDTO& folder)
{
    return folder.syncId && !folder.syncId->isEmpty() ? folder.syncId : std::nullopt;
}

// Why a service folder's name cannot be stored as a local folder's (the folders table's own check:
// empty or too long), or empty when it can.
QString pullFolderNameProblem(const FolderDTO& remote)
{
    const TableInfo& folders = FoldersTable::info();
    const int column = folders.indexOf(QStringLiteral("name"));
    return folders.columns().at(size_t(column)).check(SqlValue(remote.name));
}

// The service folders that can be stored here; the others are left out with a debug line, so one
// folder the local store cannot hold never ends the pull of the rest.
std::vector<FolderDTO> pullStorableFolders(std::vector<FolderDTO> remotes, int* skipped)
{
    std::vector<FolderDTO> storable;
    storable.reserve(remotes.size());
    for (FolderDTO& remote : remotes) {
        const QString problem = pullFolderNameProblem(remote);
        if (!problem.isEmpty()) {
            qCDebug(lcLibraryPull).noquote()
                << "[syncRemoteToLocal] 跳过：目录名称无法保存 id=" + QString::number(remote.id) + " reason=" + problem;
            ++*skipped;
            continue;
        }
        storable.push_back(std::move(remote));
    }
    return storable;
}

// The local folder bound to a service folder, binding it on the way: by sync id, then by remote
// id, then by name without regard to case (an unbound folder first) among the folders of the pull's
// account and of none. Statements go through `store`: the pull's, or its open transaction.
QCoro::Task<std::optional<Folder>> pullResolveLocalFolder(Executor& store, LibraryPullContext context, FolderDTO remote)
{
    const std::optional<QString> syncId = pullFolderSyncId(remote);
    if (syncId) {
        auto bySyncId = selectSingle<FoldersTable>(store, { .where = FoldersTable::syncId == *syncId });
        std::optional<Folder> row = co_await std::move(bySyncId);
        if (row) {
            if (row->remoteId != remote.id) {
                auto binding = store.update(
                    FoldersCompanion { .remoteId = std::optional<qint64>(remote.id) }, FoldersTable::id == row->id);
                co_await std::move(binding);
                row->remoteId = remote.id;
            }
            co_return row;
        }
    }
    auto byRemoteId = selectSingle<FoldersTable>(store, { .where = FoldersTable::remoteId == remote.id });
    std::optional<Folder> row = co_await std::move(byRemoteId);
    if (row) {
        if (syncId && syncId != row->syncId) {
            auto binding = store.update(FoldersCompanion { .syncId = syncId }, FoldersTable::id == row->id);
            co_await std::move(binding);
            row->syncId = syncId;
        }
        co_return row;
    }
    auto all = store.select<FoldersTable>({ .orderBy = { FoldersTable::id.asc() } });
    const std::vector<Folder> folders = co_await std::move(all);
    const QString wanted = remote.name.toLower();
    std::optional<Folder> unbound;
    std::optional<Folder> first;
    for (const Folder& folder : folders) {
        // Another account's folder is not this account's to take over, whatever its name.
        if (folder.name.toLower() != wanted || !context.guard.mayChange(folder.userId)) {
            continue;
        }
        if (!first) {
            first = folder;
        }
        if (!folder.remoteId) {
            unbound = folder;
            break;
        }
    }
    if (unbound) {
        FoldersCompanion changes { .remoteId = std::optional<qint64>(remote.id) };
        if (syncId) {
            changes.syncId = syncId;
        }
        auto binding = store.update(std::move(changes), FoldersTable::id == unbound->id);
        co_await std::move(binding);
        co_return unbound;
    }
    if (first) {
        FoldersCompanion changes { .name = remote.name,
            .sortOrder = std::optional<qint64>(remote.sortOrder),
            .updatedTime = std::optional<QDateTime>(context.clock->now()),
            .remoteId = std::optional<qint64>(remote.id) };
        if (syncId) {
            changes.syncId = syncId;
        }
        auto binding = store.update(std::move(changes), FoldersTable::id == first->id);
        co_await std::move(binding);
        co_return first;
    }
    co_return std::nullopt;
}

QCoro::Task<> pullMergeFoldersIn(Executor& tx, LibraryPullContext context, std::vector<FolderDTO> remotes)
{
    for (const FolderDTO& remote : remotes) {
        auto resolving = pullResolveLocalFolder(tx, context, remote);
        const std::optional<Folder> local = co_await std::move(resolving);
        if (!local) {
            auto inserting = tx.insert(FoldersCompanion::insert({ .name = remote.name },
                { .sortOrder = std::optional<qint64>(remote.sortOrder),
                    .userId = context.guard.userIdColumn(),
                    .createdTime = context.clock->now(),
                    .remoteId = std::optional<qint64>(remote.id),
                    .isLocalOnly = false,
                    .syncId = pullFolderSyncId(remote) }));
            co_await std::move(inserting);
            continue;
        }
        FoldersCompanion changes { .name = remote.name,
            .sortOrder = std::optional<qint64>(remote.sortOrder),
            .updatedTime = std::optional<QDateTime>(context.clock->now()),
            .remoteId = std::optional<qint64>(remote.id) };
        if (const std::optional<QString> syncId = pullFolderSyncId(remote)) {
            changes.syncId = syncId;
        }
        auto updating = tx.update(std::move(changes), FoldersTable::id == local->id);
        co_await std::move(updating);
    }
}

// The service's folder list is merged whole or not at all, in one transaction of the pull's store:
// every write in it is asked about, so once the account's session ends (while the transaction waits
// for the database, or between its statements) nothing of the list is kept.
QCoro::Task<> pullMergeFolders(LibraryPullContext context, std::vector<FolderDTO> remotes)
{
    const std::shared_ptr<Executor> store = context.store;
    auto body = [context, remotes](Executor& tx) { return pullMergeFoldersIn(tx, context, remotes); };
    auto merging = store->transaction(body);
    co_await std::move(merging);
}

// The file stem of a service note: the key's safe form, unless another note already has that file;
// then the safe form with a short suffix made from the key, so two keys that look alike once made
// safe ("a/b", "a:b") keep two files.
QCoro::Task<QString> pullNoteStem(LibraryPullContext context, QString key, std::optional<qint64> ownRow)
{
    const QString base = AppPaths::toSafeName(key);
    const QString longest = syncIdSuffixedName(key, kPullStemFullDigits);
    const QStringList candidates { base, syncIdSuffixedName(key, kPullStemShortDigits), longest };
    for (const QString& candidate : candidates) {
        Expr taken = ArticlesTable::fileName == candidate + kPullNoteSuffix
            && (ArticlesTable::syncId.isNull() || ArticlesTable::syncId != key);
        if (ownRow) {
            taken = std::move(taken) && ArticlesTable::id != *ownRow;
        }
        auto looking = context.store->selectFirst<ArticlesTable>({ .where = std::move(taken) });
        const std::optional<Article> other = co_await std::move(looking);
        if (!other) {
            co_return candidate;
        }
    }
    co_return longest + QLatin1Char('-') + QString::number(context.clock->nowMs());
}

// Notes of one service folder into `articles`; gives each item's key with the stem of its file.
QCoro::Task<std::vector<std::pair<QString, QString>>> pullMergeArticles(
    LibraryPullContext context, std::vector<LibraryItem> items, qint64 folderId, int* skipped)
{
    std::vector<std::pair<QString, QString>> stems;
    for (const LibraryItem& item : items) {
        const QString key = libraryItemKey(item);
        if (key.isEmpty()) {
            qCDebug(lcLibraryPull).noquote() << "[syncRemoteToLocal] 跳过：条目缺少标识 name=" + item.name;
            ++*skipped;
            continue;
        }
        // Deleted here while its account was signed out: the service lists it until that delete
        // reaches it, and it must not come back meanwhile.
        const SyncQueueStore queue(context.db, context.clock);
        auto checking = queue.deleteQueued(key);
        if (co_await std::move(checking)) {
            continue;
        }
        // Deleted rows too: the sync id is unique, so a deleted row that holds the key is the
        // note's row. The service still lists the note, so it comes back (an insert would break
        // the key and end the pull).
        auto looking = selectSingle<ArticlesTable>(*context.store, { .where = ArticlesTable::syncId == key });
        const std::optional<Article> existing = co_await std::move(looking);
        QString stem;
        if (existing && existing->fileName && existing->fileName->endsWith(kPullNoteSuffix)
            && existing->fileName->size() > kPullNoteSuffix.size()) {
            // The note keeps its file: its id may differ from its sync id.
            stem = existing->fileName->chopped(kPullNoteSuffix.size());
        } else {
            auto naming = pullNoteStem(context, key, existing ? std::optional<qint64>(existing->id) : std::nullopt);
            stem = co_await std::move(naming);
        }
        const std::optional<QString> fileName = stem + kPullNoteSuffix;
        if (!existing) {
            // A pulled note belongs to the account it was pulled for: its later changes go out for
            // that account, whoever else edits it on this machine.
            auto inserting = context.store->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
                { .userId = context.guard.userIdColumn(),
                    .title = std::optional<QString>(item.name),
                    .fileName = fileName,
                    .status = QStringLiteral("DRAFT"),
                    .folderId = std::optional<qint64>(folderId),
                    .syncId = std::optional<QString>(key),
                    .serverArticleId = item.articleId,
                    .syncStatus = QStringLiteral("synced") }));
            co_await std::move(inserting);
        } else {
            ArticlesCompanion changes { .title = std::optional<QString>(item.name),
                .fileName = fileName,
                .updatedTime = std::optional<QDateTime>(context.clock->now()),
                .folderId = std::optional<qint64>(folderId),
                .serverArticleId = item.articleId,
                .syncStatus = QStringLiteral("synced") };
            if (existing->deletedAt) {
                qCDebug(lcLibraryPull).noquote() << "[syncRemoteToLocal] 恢复已删除的笔记 key=" + key;
                changes.deletedAt = std::optional<QDateTime>();
            }
            if (!Learner::namedBy(existing->userId).isSignedIn()) {
                changes.userId = context.guard.userIdColumn();
            }
            auto updating = context.store->update(std::move(changes), ArticlesTable::id == existing->id);
            co_await std::move(updating);
        }
        stems.emplace_back(key, stem);
    }
    co_return stems;
}

// Writes a fetched text as the note's file unless the note got one while the text was on its way
// (the learner opened it, typed and saved): that file is kept. Decided holding the note's lane.
QCoro::Task<> pullWriteMissingText(LibraryPullContext context, LocalNoteFileStore notes, QString id, QString text)
{
    auto beginning = context.noteGate->beginOutsideWrite(id, false);
    NoteWriteGate::OutsideWrite outside = co_await std::move(beginning);
    auto acquiring = outside.acquire(*context.pass);
    KeyedAsyncLock::Guard lane = co_await std::move(acquiring);
    auto checking = notes.exists(id);
    if (co_await std::move(checking)) {
        co_return;
    }
    context.guard.requireToWrite();
    outside.raise();
    auto saving = notes.save(id, text);
    co_await std::move(saving);
}

// The texts of the folder's notes that have no file yet. A failure ends the texts of this folder;
// a key that cannot be one segment of a request path is refused before any request and skips only
// its own note (counted in `refused`).
QCoro::Task<> pullFetchTexts(LibraryPullContext context, std::vector<std::pair<QString, QString>> stems, int* refused)
{
    const LocalNoteFileStore notes(context.notesFolder);
    ArticleSyncGateway gateway(context.http);
    for (const auto& [key, stem] : stems) {
        auto checking = notes.exists(stem);
        if (co_await std::move(checking)) {
            continue;
        }
        std::optional<QString> text;
        try {
            auto fetching = gateway.getContentMd(key);
            text = co_await std::move(fetching);
        } catch (const ArgumentError&) {
            qCDebug(lcLibraryPull).noquote() << "[syncRemoteToLocal] 跳过：标识无法用于请求路径 key=" + key;
            ++*refused;
            continue;
        }
        if (text && !text->isEmpty()) {
            auto writing = pullWriteMissingText(context, notes, stem, *text);
            co_await std::move(writing);
        }
    }
}

// The service's records of the books the pull's learner copied are that learner's: another learner's
// record of the same book is neither found nor changed.
QCoro::Task<> pullMergeBookRecords(LibraryPullContext context, std::vector<BookRecord> records)
{
    const qint64 owner = context.guard.ownerId();
    for (const BookRecord& record : records) {
        auto looking = selectSingle<UserBookReadRecordsTable>(*context.store,
            { .where
                = UserBookReadRecordsTable::bookId == record.bookId && UserBookReadRecordsTable::userId == owner });
        const std::optional<UserBookReadRecord> existing = co_await std::move(looking);
        if (!existing) {
            auto inserting = context.store->insert(UserBookReadRecordsCompanion::insert(
                { .userId = owner, .bookId = record.bookId }, { .folderId = record.folderId }));
            co_await std::move(inserting);
        } else if (existing->folderId != record.folderId) {
            auto updating = context.store->update(UserBookReadRecordsCompanion { .folderId = record.folderId },
                UserBookReadRecordsTable::id == existing->id);
            co_await std::move(updating);
        }
    }
}

// The folder phase: folders bound or created, then each folder's notes and their missing texts.
QCoro::Task<> pullFolderPhase(LibraryPullContext context, SyncPullResult* result)
{
    auto listing = context.library->listFolders();
    const std::vector<FolderDTO> remotes = pullStorableFolders(co_await std::move(listing), &result->skippedFolders);
    auto merging = pullMergeFolders(context, remotes);
    co_await std::move(merging);
    for (const FolderDTO& remote : remotes) {
        auto resolving = pullResolveLocalFolder(*context.store, context, remote);
        const std::optional<Folder> local = co_await std::move(resolving);
        if (!local) {
            continue;
        }
        auto fetching = context.library->listLibrary(remote.id);
        std::vector<LibraryItem> items = co_await std::move(fetching);
        auto mergingArticles = pullMergeArticles(context, std::move(items), local->id, &result->skippedItems);
        std::vector<std::pair<QString, QString>> stems = co_await std::move(mergingArticles);
        try {
            auto texts = pullFetchTexts(context, std::move(stems), &result->textFailures);
            co_await std::move(texts);
        } catch (...) {
            if (AccountGuard::isAccountGone(std::current_exception())) {
                throw;
            }
            qCDebug(lcLibraryPull).noquote()
                << "[syncRemoteToLocal] 正文下载失败: " + errorText(std::current_exception());
            ++result->textFailures;
        }
    }
}

} // namespace

QString libraryItemKey(const LibraryItem& item)
{
    if (item.syncId && !item.syncId->isEmpty()) {
        return *item.syncId;
    }
    if (item.articleId) {
        return QString::number(*item.articleId);
    }
    return item.id;
}

QCoro::Task<SyncPullResult> runLibraryPull(LibraryPullContext context)
{
    SyncPullResult result;
    result.ran = true;
    try {
        auto folders = pullFolderPhase(context, &result);
        co_await std::move(folders);
        result.foldersCompleted = true;
    } catch (...) {
        result.failure = errorText(std::current_exception());
        qCDebug(lcLibraryPull).noquote() << "[syncRemoteToLocal] 目录同步失败: " + result.failure;
        co_return result;
    }
    try {
        auto listing = context.library->listBookRecords();
        std::vector<BookRecord> records = co_await std::move(listing);
        auto merging = pullMergeBookRecords(context, std::move(records));
        co_await std::move(merging);
        result.bookRecordsCompleted = true;
    } catch (...) {
        result.failure = errorText(std::current_exception());
        if (AccountGuard::isAccountGone(std::current_exception())) {
            co_return result;
        }
    }
    try {
        auto articles = pullArticlePhase(context, &result);
        co_await std::move(articles);
        result.articlesCompleted = true;
    } catch (...) {
        result.failure = errorText(std::current_exception());
    }
    co_return result;
}

} // namespace kestrine
