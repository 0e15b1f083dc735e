/*
 * Fetches annotations, vocabulary, sentences and attachments for the synced, undeleted notes that
 * have a service id and that the pull's account may change. The notes are read once, then handled
 * in id order, one request after another. The first three kinds run as separate steps with a
 * common signature; attachments come last because they report a count of failed files. Rows go
 * through the pull's store, files through the note file store. Ordinary failures end up as
 * counters in the result, while the end of the account's session is rethrown by the catch-all
 * handlers and leaves the phase as an exception.
 */
#include "features/sync/data/library_pull_articles.h"

#include "core/errors/error_text.h"
#include "core/persistence/app_database.h"
#include "core/persistence/single_row.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {
// Shares its category name with the folder phase, so one filter rule governs both. The default
// level is warning: the debug lines stay silent until the category is enabled.
Q_LOGGING_CATEGORY(lcLibraryPullArticles, "kestrine.sync.pull", QtWarningMsg)

const QString kPullArticleNoteSuffix = QStringLiteral(".md");

QCoro::Task<> pullAnnotations(LibraryPullContext context, Article row, qint64 serverId)
{
    auto fetching = context.library->getAnnotations(serverId);
    const std::vector<NoteAnnotation> annotations = co_await std::move(fetching);
    for (const NoteAnnotation& annotation : annotations) {
        // The row id is built from the service's id, so a repeated pull updates instead of adding
        // a copy: annotation 12 is "remote_12" each time. The document id is the local row's id as
        // text, not the service's. Missing offsets are stored as 0.
        auto record
            = NoteAnnotationsCompanion::insert({ .id = QStringLiteral("remote_") + QString::number(annotation.id),
                                                   .documentId = QString::number(row.id),
                                                   .ownerId = context.guard.ownerId(),
                                                   .type = QStringLiteral("highlight"),
                                                   .colorValue = 0,
                                                   .selectedText = annotation.selectedText,
                                                   .startOffset = annotation.startIndex.value_or(0),
                                                   .endOffset = annotation.endIndex.value_or(0) },
                { .note = annotation.content, .syncStatus = QStringLiteral("synced") });
        auto upserting = context.store->insertOnConflictUpdate(std::move(record));
        co_await std::move(upserting);
    }
}

// New words only: a word already stored for the note keeps its status and note.
QCoro::Task<> pullVocabulary(LibraryPullContext context, Article row, qint64 serverId)
{
    auto fetching = context.library->getVocabulariesByArticle(serverId);
    const std::vector<SentenceWordInfo> words = co_await std::move(fetching);
    for (const SentenceWordInfo& word : words) {
        // Looked up word by word, after the previous insert has finished, so a word listed twice
        // in one reply is found the second time and inserted once.
        auto looking = selectSingle<LocalVocabulariesTable>(*context.store,
            { .where = LocalVocabulariesTable::articleId == row.id && LocalVocabulariesTable::word == word.word });
        const std::optional<LocalVocabulary> existing = co_await std::move(looking);
        if (existing) {
            continue;
        }
        auto inserting = context.store->insert(LocalVocabulariesCompanion::insert(
            { .ownerId = context.guard.ownerId(), .articleId = row.id, .word = word.word },
            { .phonetic = word.phonetic,
                .pos = word.pos,
                .meaningCn = word.meaningCn,
                .definitionEn = word.definitionEn,
                .category = word.category,
                .frequency = word.frequency }));
        co_await std::move(inserting);
    }
}

QCoro::Task<> pullSentences(LibraryPullContext context, Article row, qint64 serverId)
{
    auto fetching = context.library->getSentences(serverId);
    std::vector<SentenceItem> sentences = co_await std::move(fetching);
    // The merge is handed the pull's own store, so that its writes too are refused once the
    // account's session is over.
    auto merging = context.sideData->mergeServerSentencesToDb(
        row.id, std::move(sentences), context.guard.ownerId(), context.store);
    co_await std::move(merging);
}

// The note id of an article for its attachment folder: its file name without the final ".md".
std::optional<QString> pullNoteIdOf(const Article& row)
{
    // "abc.md" gives "abc" and "a.md.md" gives "a.md". A name that is just ".md" gives an empty
    // string rather than none, so callers must check for both.
    if (!row.fileName || !row.fileName->endsWith(kPullArticleNoteSuffix)) {
        return std::nullopt;
    }
    return row.fileName->chopped(kPullArticleNoteSuffix.size());
}

// One attachment file the note lacks locally (or has empty): downloaded and stored.
QCoro::Task<> pullAttachmentFile(LibraryPullContext context, QString noteId, qint64 serverId, AttachmentInfo attachment)
{
    const LocalNoteFileStore notes(context.notesFolder);
    // A flag carries the outcome out of the try block because a coroutine cannot await inside a
    // catch handler; the download therefore has to follow it.
    bool present = false;
    try {
        auto reading = notes.readAttachment(noteId, attachment.fileName);
        const QByteArray bytes = co_await std::move(reading);
        present = !bytes.isEmpty();
    } catch (const std::exception&) {
        // Missing or unreadable here: fetched below.
    }
    if (present) {
        co_return;
    }
    auto downloading = context.library->downloadAttachment(serverId, attachment.id);
    const QByteArray bytes = co_await std::move(downloading);
    // An empty download is neither stored nor counted as a failure. The file stays missing, so a
    // later pull asks for it again.
    if (!bytes.isEmpty()) {
        // The store's refusal does not cover files, so the guard is asked here. It must come after
        // the download, since the session can end during that wait.
        context.guard.requireToWrite();
        auto saving = notes.saveAttachment(noteId, attachment.fileName, bytes);
        co_await std::move(saving);
    }
}

// The attachment rows of the note, then its missing files; gives the number of files that failed.
QCoro::Task<int> pullAttachments(LibraryPullContext context, Article row, qint64 serverId)
{
    auto fetching = context.library->getAttachments(serverId);
    const std::vector<AttachmentInfo> attachments = co_await std::move(fetching);
    // The rows are merged before the note id is checked, so a note without a usable file name
    // still gets them. A failure up to here leaves this method and counts as a failed step, not as
    // a failed file.
    auto merging = context.sideData->mergeAttachmentsToDb(row.id, attachments, context.store);
    co_await std::move(merging);
    const std::optional<QString> noteId = pullNoteIdOf(row);
    int failures = 0;
    if (!noteId || noteId->isEmpty()) {
        co_return failures;
    }
    for (const AttachmentInfo& attachment : attachments) {
        // Skipped without counting as a failure, though the entry was part of the list merged
        // above.
        if (attachment.id < 1 || attachment.fileName.isEmpty()) {
            continue;
        }
        // Each file has its own try: if the second of three fails, the third is still fetched and
        // the method returns 1.
        try {
            auto storing = pullAttachmentFile(context, *noteId, serverId, attachment);
            co_await std::move(storing);
        } catch (...) {
            if (AccountGuard::isAccountGone(std::current_exception())) {
                throw;
            }
            qCDebug(lcLibraryPullArticles).noquote() << "[syncRemoteToLocal] 附件下载失败 name=" + attachment.fileName
                    + " err=" + errorText(std::current_exception());
            ++failures;
        }
    }
    co_return failures;
}

using PullStep = QCoro::Task<> (*)(LibraryPullContext, Article, qint64);

// Runs one step of one note on its own: its failure is counted and skips only that step. The end of
// the account's session ends the whole phase.
QCoro::Task<bool> pullStepSucceeded(PullStep step, LibraryPullContext context, Article row, qint64 serverId)
{
    try {
        // The parameters are this coroutine's own copies, so moving them leaves the caller's
        // context and row intact for the next step.
        auto running = step(std::move(context), std::move(row), serverId);
        co_await std::move(running);
        co_return true;
    } catch (...) {
        if (AccountGuard::isAccountGone(std::current_exception())) {
            throw;
        }
        qCDebug(lcLibraryPullArticles).noquote()
            << "[syncRemoteToLocal] 文章数据同步失败: " + errorText(std::current_exception());
        co_return false;
    }
}

} // namespace

// `result` must outlive the task. Its counters are raised along the way, so those already counted
// remain when the phase ends with an exception.
QCoro::Task<> pullArticlePhase(LibraryPullContext context, SyncPullResult* result)
{
    // Runs after the folder phase, which marks the notes it stores as "synced", so notes pulled
    // moments ago are included.
    auto selecting = context.store->select<ArticlesTable>({ .where = ArticlesTable::syncId.isNotNull()
            && ArticlesTable::syncStatus == QStringLiteral("synced") && ArticlesTable::deletedAt.isNull(),
        .orderBy = { ArticlesTable::id.asc() } });
    const std::vector<Article> rows = co_await std::move(selecting);
    for (const Article& row : rows) {
        const std::optional<qint64> serverId = ArticleSideDataStore::articleServerId(row);
        // Another account's note is that account's to fetch: its side data never comes with this
        // account's token.
        if (!serverId || !context.guard.mayChange(row.userId)) {
            continue;
        }
        // A failed step does not stop the next. One note can add up to four step failures: these
        // three and the attachment listing below.
        for (PullStep step : { &pullAnnotations, &pullVocabulary, &pullSentences }) {
            auto stepping = pullStepSucceeded(step, context, row, *serverId);
            if (!co_await std::move(stepping)) {
                ++result->articleStepFailures;
            }
        }
        try {
            auto attaching = pullAttachments(context, row, *serverId);
            result->fileFailures += co_await std::move(attaching);
        } catch (...) {
            if (AccountGuard::isAccountGone(std::current_exception())) {
                throw;
            }
            qCDebug(lcLibraryPullArticles).noquote()
                << "[syncRemoteToLocal] 附件同步失败: " + errorText(std::current_exception());
            ++result->articleStepFailures;
        }
    }
}

} // namespace kestrine
