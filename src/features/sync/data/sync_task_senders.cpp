/*
 * Turns the queued changes of one account into requests to the service and records what the
 * replies confirm. A folder or article task leads to the local row through its resource uuid, and
 * the row as it stands now is what gets sent, not a copy from when the change was queued. An
 * article's folder goes before its push, because the push carries the folder's sync id, and
 * attachments go after it, because they need the article id from the reply. The task is marked
 * done last, so an exception on the way leaves it unfinished. The coroutines take their parameters
 * by value, since a caller's objects may be gone when they resume.
 */
#include "features/sync/data/sync_task_senders.h"

#include "core/errors/error_text.h"
#include "core/network/http_exception.h"
#include "core/persistence/app_database.h"
#include "core/persistence/single_row.h"
#include "features/notes/domain/note_file_name.h"
#include "features/sync/data/article_file_store.h"
#include "features/sync/data/article_sync_gateway.h"

#include <QLoggingCategory>

#include <QStringList>

#include <algorithm>

namespace kestrine {

namespace {
// With the warning threshold the debug lines below stay silent unless a logging rule turns this
// category on.
Q_LOGGING_CATEGORY(lcSyncSenders, "kestrine.sync.push", QtWarningMsg)

const QString kSyncFolderNotSynced = QStringLiteral("folder not synced yet");
// Thrown as an error by an "add" whose row is missing, whereas the text above is booked directly
// through markRetry.
const QString kSyncFolderMissing = QStringLiteral("folder not found");
// Must keep its dot: pushNoteAttachments cuts exactly this many characters off the file name to
// get the note id.
const QString kSyncNoteSuffix = QStringLiteral(".md");

// "SHOOT_NOTE" is not counted here: its content comes from the article store, and it is not queued
// again while waiting for its folder. Only pushNoteAttachments accepts it as well.
bool syncIsNoteType(const QString& sourceType)
{
    return sourceType == QLatin1String("NOTE") || sourceType == QLatin1String("LIBRARY_NOTE");
}

// A missing text and an empty one count the same; blanks count as text, so a caller that minds
// them has to trim first.
bool syncHasText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// Whether the folder names an account other than the run's.
bool syncIsOtherAccountsFolder(const SyncSendContext& context, const std::optional<Folder>& folder)
{
    // A folder row that was not found counts as not another's, so pushArticleTask books a wait for
    // it instead of sending the note without a folder.
    return folder && !context.guard.mayChange(folder->userId);
}

// Creates the folder at the service under its own sync id and binds the row to the reply: its
// remote id, no longer local only, and the service's sync id when the reply carries one.
QCoro::Task<FolderDTO> syncCreateRemoteFolder(SyncSendContext context, Folder row)
{
    auto creating = context.library->createFolder(row.name, row.syncId);
    const FolderDTO created = co_await std::move(creating);
    FoldersCompanion changes { .remoteId = std::optional<qint64>(created.id), .isLocalOnly = false };
    if (syncHasText(created.syncId)) {
        changes.syncId = created.syncId;
    }
    // Matched by the local id, because the sync id may itself change in this update.
    auto binding = context.db->update(std::move(changes), FoldersTable::id == row.id);
    co_await std::move(binding);
    co_return created;
}

// The outcome is done even when markDone leaves the row pending for a change queued during the
// send: this version was sent, and the next run takes the newer one.
QCoro::Task<SyncSendOutcome> syncFinish(SyncSendContext context, SyncQueueData task)
{
    auto marking = context.queue->markDone(std::move(task));
    co_await std::move(marking);
    co_return SyncSendOutcome::done;
}

// Maps what the queue booked to the sender's outcome; done cannot come from here, as a booked
// failure is either retried or given up.
SyncSendOutcome syncOutcomeOf(SyncRetryOutcome outcome)
{
    return outcome == SyncRetryOutcome::gaveUp ? SyncSendOutcome::gaveUp : SyncSendOutcome::retrying;
}

// Sends a list of one file, so the first id in the reply belongs to that file. An empty reply and
// a reply without an id both give none, and the caller then leaves the attachment's rows as they
// are.
QCoro::Task<std::optional<qint64>> syncUploadOne(SyncSendContext context, qint64 serverArticleId, NamedFile file)
{
    const std::shared_ptr<LibraryRemoteService> library = context.library;
    std::vector<NamedFile> files { std::move(file) };
    auto uploading = library->uploadAttachments(serverArticleId, std::move(files));
    const std::vector<std::optional<qint64>> ids = co_await std::move(uploading);
    co_return ids.empty() ? std::nullopt : ids.front();
}

// A note deleted here while its account was signed out: deleted at the service under the key the
// library lists it by (its sync id; the file name is only the key made safe for a file), then its
// rows, kept marked deleted until now, go. A service that has it no more (404) has what the task
// asked for.
QCoro::Task<SyncSendOutcome> syncDeleteNote(SyncSendContext context, Article row, SyncQueueData task)
{
    try {
        auto deleting = context.library->deleteDoc(task.resourceUuid);
        co_await std::move(deleting);
    } catch (const HttpException& error) {
        // Any other HTTP error goes on to the caller with the rows and the task untouched, so the
        // delete can be sent again.
        if (!error.isNotFound()) {
            throw;
        }
    }
    // With a file name, every row of that file marked deleted goes, not just the one read; a live
    // row under the same name stays. Without one, only the row read can be identified.
    const Expr rows = row.fileName ? ArticlesTable::fileName == *row.fileName && ArticlesTable::deletedAt.isNotNull()
                                   : ArticlesTable::id == row.id;
    // Rows go before the task is finished. If finishing fails, a later attempt that finds no row
    // for the sync id simply marks the task done.
    auto removing = context.db->deleteWhere<ArticlesTable>(rows);
    co_await std::move(removing);
    auto finishing = syncFinish(context, std::move(task));
    co_return co_await std::move(finishing);
}

// For the log only: ids 12, none and 15 give "[12, null, 15]", which keeps each position in step
// with the upload order.
QString syncIdsText(const std::vector<std::optional<qint64>>& ids)
{
    QStringList parts;
    for (const std::optional<qint64>& id : ids) {
        parts << (id ? QString::number(*id) : QStringLiteral("null"));
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// The three operations treat a missing row differently: "add" throws, while "update" and "delete"
// have nothing to send and finish. An operation of another name also finishes without a request.
QCoro::Task<SyncSendOutcome> pushFolderTask(SyncSendContext context, SyncQueueData task)
{
    auto reading = selectSingle<FoldersTable>(*context.db, { .where = FoldersTable::syncId == task.resourceUuid });
    const std::optional<Folder> row = co_await std::move(reading);
    // Refers into the task, so the task may be moved away only after the last comparison.
    const QString& op = task.opType;
    if (op == QLatin1String("add")) {
        if (!row) {
            throw StateError(kSyncFolderMissing);
        }
        // A note's push may have created the folder already and bound its remote id; then no
        // second create is sent.
        if (!row->remoteId) {
            auto creating = syncCreateRemoteFolder(context, *row);
            co_await std::move(creating);
        }
    } else if (op == QLatin1String("update")) {
        // A folder the service has not numbered yet cannot be updated there, so it is created with
        // its current name instead.
        if (row && !row->remoteId) {
            auto creating = syncCreateRemoteFolder(context, *row);
            co_await std::move(creating);
        } else if (row && !row->isDeleted) {
            auto updating = context.library->updateFolder(*row->remoteId, row->name, row->sortOrder);
            co_await std::move(updating);
        }
    } else if (op == QLatin1String("delete")) {
        // Without a remote id the service has no folder known to this row, so there is nothing to
        // delete.
        if (row && row->remoteId) {
            auto deleting = context.library->deleteFolder(*row->remoteId);
            co_await std::move(deleting);
        }
    }
    auto finishing = syncFinish(context, std::move(task));
    co_return co_await std::move(finishing);
}

// Leaves by one of four ways: no row (finished), a signed-out delete, a booked wait for the
// folder, or the full push with attachments.
QCoro::Task<SyncSendOutcome> pushArticleTask(SyncSendContext context, SyncQueueData task)
{
    auto reading = selectSingle<ArticlesTable>(*context.db, { .where = ArticlesTable::syncId == task.resourceUuid });
    const std::optional<Article> row = co_await std::move(reading);
    if (!row) {
        auto finishing = syncFinish(context, std::move(task));
        co_return co_await std::move(finishing);
    }
    // Both conditions are needed: a "delete" task whose row is not marked deleted goes on to the
    // ordinary push below.
    if (task.opType == QLatin1String("delete") && row->deletedAt) {
        auto deleting = syncDeleteNote(context, *row, std::move(task));
        co_return co_await std::move(deleting);
    }
    auto contentReading = readArticleContent(context.notesFolder, context.paths, *row);
    const std::optional<QString> content = co_await std::move(contentReading);

    std::optional<QString> folderSyncId;
    std::optional<Folder> folder;
    if (row->folderId) {
        auto folderReading = selectSingle<FoldersTable>(*context.db, { .where = FoldersTable::id == *row->folderId });
        folder = co_await std::move(folderReading);
    }
    // A note moved here into another account's folder goes without a folder: that folder is its
    // account's to create and bind, at its own service. Created here it would land at this account's
    // service, and its row would take this account's service id.
    if (row->folderId && !syncIsOtherAccountsFolder(context, folder)) {
        if (!folder || !syncHasText(folder->syncId)) {
            // The folder goes first; the note waits for it, queued again when it is a live note.
            const bool requeue = !row->deletedAt && syncIsNoteType(row->sourceType);
            // The task is passed as a copy of what was read, since the queue compares its change
            // time with the row. A deleted row or one of another type is only booked as failed,
            // without being queued again.
            auto booking = context.queue->markRetry(
                task, kSyncFolderNotSynced, requeue ? std::optional<qint64>(row->version) : std::nullopt);
            const SyncRetryOutcome outcome = co_await std::move(booking);
            co_return syncOutcomeOf(outcome);
        }
        // This also runs for a folder that already has a remote id; the reply then binds the row
        // anew.
        auto creating = syncCreateRemoteFolder(context, *folder);
        const FolderDTO created = co_await std::move(creating);
        // The reply's id wins if anything is left after trimming: " f1 " gives "f1", while a blank
        // or missing one keeps the folder's own id.
        const QString replied = created.syncId.value_or(QString()).trimmed();
        folderSyncId = replied.isEmpty() ? folder->syncId : std::optional<QString>(replied);
    }

    // The folder's sync id is still unset here when the note has no folder or lies in another
    // account's folder.
    const SyncPushMeta meta = SyncPushMeta::fromArticle(*row, folderSyncId, context.clock->nowMs());
    // No content and empty content stay distinct: none passes no bytes at all, an empty text
    // passes an empty byte array.
    const std::optional<QByteArray> bytes = content ? std::optional<QByteArray>(content->toUtf8()) : std::nullopt;
    ArticleSyncGateway gateway(context.http);
    auto pushing = gateway.pushChanges(bytes, meta);
    const SyncPushResult pushed = co_await std::move(pushing);

    // Attachments hang on the service's article id; when the reply has none, or one that is not
    // positive, they are skipped and the task still finishes.
    if (pushed.articleId && *pushed.articleId > 0) {
        const qint64 serverArticleId = *pushed.articleId;
        // The lambda is not a coroutine itself: it copies the context and the id into
        // syncUploadOne's parameters, which live as long as that upload.
        SyncAttachmentUpload upload = [context, serverArticleId](NamedFile file) {
            return syncUploadOne(context, serverArticleId, std::move(file));
        };
        auto attaching = pushNoteAttachments(context.db, context.notesFolder, *row, serverArticleId, std::move(upload));
        co_await std::move(attaching);
    }
    // Reached only when the attachments raised no error. Otherwise the article is pushed again on
    // a later attempt, but files whose ids were written back are no longer selected.
    auto finishing = syncFinish(context, std::move(task));
    co_return co_await std::move(finishing);
}

// Tries the note's own file first and the content store second. A file that exists but is empty
// still counts as found, because the check is for a present value, not for text in it.
QCoro::Task<std::optional<QString>> readArticleContent(
    QString notesFolder, std::shared_ptr<AppPaths> paths, Article row)
{
    if (row.sourceType == QLatin1String("EPUB_BOOK")) {
        co_return std::nullopt;
    }
    if (syncIsNoteType(row.sourceType) && row.fileName) {
        const QString noteId = noteIdOfFileName(*row.fileName);
        if (!noteId.isEmpty()) {
            const LocalNoteFileStore notes(notesFolder);
            auto reading = notes.read(noteId);
            std::optional<QString> text = co_await std::move(reading);
            if (text) {
                co_return text;
            }
        }
    }
    auto fallingBack = ArticleFileStore::readContent(std::move(paths), row.syncId.value_or(QString()));
    co_return co_await std::move(fallingBack);
}

QCoro::Task<> pushNoteAttachments(std::shared_ptr<AppDatabase> db, QString notesFolder, Article row,
    qint64 serverArticleId, SyncAttachmentUpload upload)
{
    // A reference into the row is fine across the suspensions below, as the row is a parameter
    // kept in the coroutine's frame.
    const QString& type = row.sourceType;
    if (!syncIsNoteType(type) && type != QLatin1String("SHOOT_NOTE")) {
        qCDebug(lcSyncSenders).noquote() << "[pushNoteAttachments] 跳过：非笔记 sourceType=" + type;
        co_return;
    }
    if (!row.fileName || !row.fileName->endsWith(kSyncNoteSuffix)) {
        qCDebug(lcSyncSenders).noquote() << "[pushNoteAttachments] 跳过：fileName 缺失或非法 ("
                + row.fileName.value_or(QStringLiteral("null")) + ")";
        co_return;
    }
    // "abc.md" gives "abc"; a file named just ".md" gives an empty id and ends here.
    const QString noteId = row.fileName->chopped(kSyncNoteSuffix.size());
    if (noteId.isEmpty()) {
        co_return;
    }
    qCDebug(lcSyncSenders).noquote() << "[pushNoteAttachments] 进入：docId=" + noteId
            + " serverArticleId=" + QString::number(serverArticleId);
    // Either sign is enough: a row still "localOnly", or one without a service id whatever its
    // status says. Ordering by id makes the upload order the same on each attempt.
    auto selecting = db->select<AttachmentsTable>({ .where = AttachmentsTable::docId == noteId
            && (AttachmentsTable::syncStatus == QStringLiteral("localOnly")
                || AttachmentsTable::serverAttachmentId.isNull()),
        .orderBy = { AttachmentsTable::id.asc() } });
    const std::vector<Attachment> rows = co_await std::move(selecting);
    qCDebug(lcSyncSenders).noquote() << "[pushNoteAttachments] 命中待上传附件行数=" + QString::number(rows.size());
    if (rows.empty()) {
        co_return;
    }

    const LocalNoteFileStore notes(notesFolder);
    // All files are read before the first upload, so their bytes are in memory together.
    std::vector<NamedFile> files;
    for (const Attachment& attachment : rows) {
        if (attachment.fileName.isEmpty()) {
            continue;
        }
        // One unreadable file must not hold up the others: it is logged and left out, and its row,
        // unchanged, is selected again by a later push.
        try {
            auto reading = notes.readAttachment(noteId, attachment.fileName);
            QByteArray bytes = co_await std::move(reading);
            qCDebug(lcSyncSenders).noquote() << "[pushNoteAttachments] 读到附件 bytes=" + QString::number(bytes.size())
                    + " name=" + attachment.fileName + " rowId=" + QString::number(attachment.id)
                    + " status=" + attachment.syncStatus + " serverId="
                    + (attachment.serverAttachmentId ? QString::number(*attachment.serverAttachmentId)
                                                     : QStringLiteral("null"));
            // Several rows may name the same file. If rows 4 and 7 both name "a.png", the first
            // non-empty read is uploaded, and its id is later written to both.
            const bool known = std::any_of(files.begin(), files.end(),
                [&attachment](const NamedFile& f) { return f.first == attachment.fileName; });
            if (!bytes.isEmpty() && !known) {
                files.emplace_back(attachment.fileName, std::move(bytes));
            }
        } catch (...) {
            qCDebug(lcSyncSenders).noquote() << "[pushNoteAttachments] 读取附件失败 name=" + attachment.fileName
                    + " err=" + errorText(std::current_exception());
        }
    }
    qCDebug(lcSyncSenders).noquote() << "[pushNoteAttachments] 待上传文件数=" + QString::number(files.size());

    std::vector<std::optional<qint64>> uploaded;
    for (NamedFile& file : files) {
        // Copied before the file is moved into the upload, as the name is needed afterwards to
        // find the rows.
        const QString name = file.first;
        // An upload error is not caught here: it ends the batch and reaches the caller, with
        // earlier ids already stored.
        auto sending = upload(std::move(file));
        const std::optional<qint64> id = co_await std::move(sending);
        uploaded.push_back(id);
        // Without an id nothing is confirmed, so the rows keep their state and stay due for
        // upload.
        if (!id) {
            continue;
        }
        // Written back at once: a failure of a later file must not send this one again.
        for (const Attachment& attachment : rows) {
            if (attachment.fileName != name) {
                continue;
            }
            AttachmentsCompanion changes { .serverAttachmentId = std::optional<qint64>(*id),
                .syncStatus = QStringLiteral("synced") };
            auto marking = db->update(std::move(changes), AttachmentsTable::id == attachment.id);
            co_await std::move(marking);
            qCDebug(lcSyncSenders).noquote() << "[pushNoteAttachments] 回填行 rowId=" + QString::number(attachment.id)
                    + " -> serverId=" + QString::number(*id);
        }
    }
    qCDebug(lcSyncSenders).noquote() << "[pushNoteAttachments] 上传完成 uploadedIds=" + syncIdsText(uploaded);
}

} // namespace kestrine
