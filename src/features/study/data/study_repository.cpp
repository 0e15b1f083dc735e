/*
 * Cuts documents into chapters, keeps chapters and annotations in step with a revised text, and
 * feeds live chapter and card lists to callbacks. The public operations that write open a
 * transaction and hand the work to a private coroutine ending in "In", which checks, reads and
 * writes on the executor it is given, so a refusal undoes the whole operation. The document's
 * localVersion ties the parts together: chapters are stamped with it when they are cut, and
 * chapterIn refuses a chapter whose stamp no longer matches. Chapter offsets count QString
 * positions in the stored content, so text and offsets must change together.
 */
#include "features/study/data/study_repository.h"

#include "core/async/clock.h"
#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/text/text_util.h"
#include "features/study/data/study_remote.h"
#include "features/study/domain/study_rules.h"

namespace kestrine {

namespace {

const QString kChapterMissing = QStringLiteral("章节不存在");
// Thrown by chapterIn, which notices the change on reading, and by updateAsRead, which notices it
// on writing.
const QString kChapterOutdated = QStringLiteral("正文已修改，请选择新章节");
const QString kWaitForAnalysis = QStringLiteral("请等待章节分析完成后再修改正文");
const QString kAnnotationNotUnique = QStringLiteral("修改后无法唯一定位已有批注，请保留批注原文或先处理该批注");
// Goes into syncStatus together with a raised localVersion when reviseIn changes a text and when
// reanchorIn moves an annotation.
const QString kRepositoryDirty = QStringLiteral("dirty");

// The task id, the level and contentVersion are not passed on; the callbacks get the article id,
// which recordReading takes.
ChapterInfo studyChapterInfo(const StudyChapter& row)
{
    return ChapterInfo {
        .id = row.id,
        .title = row.title,
        .state = row.state,
        .startOffset = row.startOffset,
        .endOffset = row.endOffset,
        .errorMessage = row.errorMessage,
        .resultJson = row.resultJson,
        .remoteArticleId = row.remoteArticleId,
    };
}

CardInfo studyCardInfo(const StudyCard& row)
{
    return CardInfo {
        .id = row.id,
        .documentId = row.documentId,
        .notebookId = row.notebookId,
        .kind = row.kind,
        .quote = row.quote,
        .answer = row.answer,
        .contextText = row.contextText,
        .origin = row.origin,
        .status = row.status,
        .startOffset = row.startOffset,
        .dueAt = row.dueAt,
    };
}

// Rows inserted in the same second keep the order they were made in.
OrderingTerm studyInsertionOrder(const char* table)
{
    // SQLite normally gives a new row a rowid above the largest in its table, so ascending rowid
    // follows insertion. The table name must stand in front because each joined table has a rowid
    // of its own.
    return { Expr::raw(QStringLiteral("\"%1\".rowid").arg(QLatin1String(table))), false };
}

// The one place where the text of an annotation still stands, or none when it stands nowhere or
// more than once (overlapping occurrences count).
std::optional<qsizetype> studyUniquePosition(const QString& content, const QString& passage)
{
    // An empty passage would match at every position, so it has no place of its own.
    if (passage.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype first = content.indexOf(passage);
    // The second search starts one character after the first hit, not after its end. "aa" in "aaa"
    // is found at 0 and again at 1 and so counts as ambiguous; a search from 2 would miss that.
    if (first < 0 || content.indexOf(passage, first + 1) >= 0) {
        return std::nullopt;
    }
    return first;
}

} // namespace

// Members are initialised in the order the class declares them, so _database is already set when
// it stands in for a null analysisWrites, and the parameter has been moved from by then. Declaring
// _analysisWrites before _database would break the fallback.
StudyRepository::StudyRepository(std::shared_ptr<AppDatabase> database, qint64 ownerId,
    std::shared_ptr<StudyRemote> remote, std::shared_ptr<Clock> clock, IdGenerator newId,
    std::shared_ptr<Executor> analysisWrites)
    : _database(std::move(database))
    , _analysisWrites(analysisWrites ? std::move(analysisWrites) : _database)
    , _ownerId(ownerId)
    , _remote(std::move(remote))
    , _clock(std::move(clock))
    , _newId(newId ? std::move(newId) : IdGenerator(&text::uuidV7))
{
}

// This guard reads outside any transaction. Code that runs on a `tx` builds its guard over that
// instead, so that its checks see the transaction's own state.
LocalAccess StudyRepository::access() const
{
    return LocalAccess(*_database, _ownerId);
}

// The joins are inner joins, so a document or notebook that is marked deleted or belongs to
// another owner leaves the list empty. After a revision a retired and a new chapter can share a
// start offset; the insertion order then puts the older one first.
WatchSubscription StudyRepository::chapters(QString documentId, ChaptersCallback onData, ErrorCallback onError)
{
    JoinQuery query = JoinQuery::from<StudyChaptersTable>();
    // The document and notebook only filter: their rows (the whole text among them) are not read.
    query.innerJoinForFilter<DocumentsTable>(StudyChaptersTable::documentId == DocumentsTable::id)
        .innerJoinForFilter<NotebooksTable>(DocumentsTable::notebookId == NotebooksTable::id)
        .where(StudyChaptersTable::documentId == documentId && StudyChaptersTable::ownerId == _ownerId
            && DocumentsTable::ownerId == _ownerId && NotebooksTable::ownerId == _ownerId
            && DocumentsTable::deletedAt.isNull() && NotebooksTable::deletedAt.isNull())
        .orderBy({ StudyChaptersTable::startOffset.asc(), studyInsertionOrder(StudyChaptersTable::kSqlName) });
    return _database->watchJoin(
        query,
        [onData = std::move(onData)](SqlResult result) {
            std::vector<ChapterInfo> chapters;
            for (const StudyChapter& row :
                mapRows<StudyChaptersTable>(result, QString::fromLatin1(StudyChaptersTable::kSqlName))) {
                chapters.push_back(studyChapterInfo(row));
            }
            onData(std::move(chapters));
        },
        std::move(onError));
}

// The notebook is matched through the card's own notebookId, not through its document. Cards come
// by due time first and by insertion where the due times are equal.
WatchSubscription StudyRepository::cards(std::optional<QString> documentId, CardsCallback onData, ErrorCallback onError)
{
    // Only these two states are hidden, so candidates appear in the list beside the active cards.
    const std::vector<QString> gone { QString::fromLatin1(card_value::dismissed),
        QString::fromLatin1(card_value::deleted) };
    Expr condition = StudyCardsTable::status.isNotIn(gone) && StudyCardsTable::ownerId == _ownerId
        && DocumentsTable::ownerId == _ownerId && NotebooksTable::ownerId == _ownerId
        && DocumentsTable::deletedAt.isNull() && NotebooksTable::deletedAt.isNull();
    if (documentId) {
        // Narrows the condition built above; the owner and deletion checks stay in force with and
        // without a document.
        condition = std::move(condition) && StudyCardsTable::documentId == *documentId;
    }
    JoinQuery query = JoinQuery::from<StudyCardsTable>();
    query.innerJoinForFilter<DocumentsTable>(StudyCardsTable::documentId == DocumentsTable::id)
        .innerJoinForFilter<NotebooksTable>(StudyCardsTable::notebookId == NotebooksTable::id)
        .where(std::move(condition))
        .orderBy({ StudyCardsTable::dueAt.asc(), studyInsertionOrder(StudyCardsTable::kSqlName) });
    return _database->watchJoin(
        query,
        [onData = std::move(onData)](SqlResult result) {
            std::vector<CardInfo> cards;
            for (const StudyCard& row :
                mapRows<StudyCardsTable>(result, QString::fromLatin1(StudyCardsTable::kSqlName))) {
                cards.push_back(studyCardInfo(row));
            }
            onData(std::move(cards));
        },
        std::move(onError));
}

// Three checks in order: the row is the owner's, its document passes the guard, and the chapter
// was cut from the present text. On a transaction's executor the answer holds for the writes that
// follow. On the plain database it can be out of date after the next co_await, so a caller there
// needs a conditional write such as updateAsRead.
QCoro::Task<StudyChapter> StudyRepository::chapterIn(Executor& executor, QString chapterId)
{
    Query query { .where = StudyChaptersTable::id == chapterId && StudyChaptersTable::ownerId == _ownerId };
    auto row = co_await executor.selectFirst<StudyChaptersTable>(std::move(query));
    if (!row) {
        throw StateError(kChapterMissing);
    }
    const LocalAccess guard(executor, _ownerId);
    const Document document = co_await guard.document(row->documentId);
    // Either sign is enough: a chapter stamped 3 is refused once its document is at version 4,
    // whatever its state says.
    if (row->state == QLatin1String(chapter_state::stale) || row->contentVersion != document.localVersion) {
        throw ArgumentError(kChapterOutdated);
    }
    co_return std::move(*row);
}

// For callers that read the chapter outside a transaction. The values read become part of the
// update's condition, so test and write are one statement and nothing can slip in between. The
// owner is not tested again, so `read` has to come from chapterIn.
QCoro::Task<> StudyRepository::updateAsRead(StudyChapter read, StudyChaptersCompanion changes)
{
    // A revision (or a merge) committed since the row was read changed one of these; writing by id
    // alone would bring a retired chapter back to life with the offsets of the old text.
    Expr unchanged = StudyChaptersTable::id == read.id && StudyChaptersTable::state == read.state
        && StudyChaptersTable::contentVersion == read.contentVersion
        && StudyChaptersTable::startOffset == read.startOffset && StudyChaptersTable::endOffset == read.endOffset;
    const int written = co_await _analysisWrites->update(std::move(changes), std::move(unchanged));
    // No match means that the row is gone, for example merged into its neighbour, or that one of
    // the compared fields differs.
    if (written == 0) {
        throw ArgumentError(kChapterOutdated);
    }
}

// `contentVersion` must be the version under which exactly this `content` is stored; with any
// other number chapterIn would refuse every chapter made here. The state is left to the table's
// default.
QCoro::Task<> StudyRepository::splitIn(Executor& executor, QString documentId, QString content, qint64 contentVersion)
{
    std::vector<StudyChaptersCompanion> rows;
    for (const ChapterDraft& draft : splitChapters(content)) {
        rows.push_back(StudyChaptersCompanion::insert({ .id = _newId(),
            .documentId = documentId,
            .ownerId = _ownerId,
            .title = draft.title,
            .startOffset = qint64(draft.start),
            .endOffset = qint64(draft.end),
            .contentVersion = contentVersion }));
    }
    co_await executor.insertAll(std::move(rows));
}

QCoro::Task<> StudyRepository::ensureChapters(QString documentId)
{
    // Holds the repository while the coroutine is suspended, because the transaction body works
    // through `this`.
    auto self = shared_from_this();
    // The lambda is no coroutine itself. It passes copies of its captures to a member coroutine
    // that takes them by value, so the running work does not depend on the lambda's own lifetime.
    auto body = [this, documentId](Executor& tx) { return ensureIn(tx, documentId); };
    co_await _database->transaction(body);
}

// The test and the cut share one transaction, so a repeated call finds the first call's chapters
// and adds none.
QCoro::Task<> StudyRepository::ensureIn(Executor& tx, QString documentId)
{
    const LocalAccess guard(tx, _ownerId);
    const Document document = co_await guard.document(documentId);
    // Any chapter at all, stale ones and those of any owner included, means the document was cut.
    Query anyChapter { .where = StudyChaptersTable::documentId == documentId };
    const auto existing = co_await tx.selectFirst<StudyChaptersTable>(std::move(anyChapter));
    if (existing) {
        co_return;
    }
    co_await splitIn(tx, documentId, document.content, document.localVersion);
}

QCoro::Task<QString> StudyRepository::importDocument(QString notebookId, QString title, QString content,
    QString originalContent, QString sourceType, ImportSource source)
{
    auto self = shared_from_this();
    auto body = [this, notebookId, title, content, originalContent, sourceType, source](Executor& tx) {
        return importIn(tx, notebookId, title, content, originalContent, sourceType, source);
    };
    co_return co_await _database->transaction(body);
}

// Not a coroutine: it hands on the task of the full overload with an empty source, so none of the
// three source columns is set.
QCoro::Task<QString> StudyRepository::importDocument(
    QString notebookId, QString title, QString content, QString originalContent, QString sourceType)
{
    return importDocument(std::move(notebookId), std::move(title), std::move(content), std::move(originalContent),
        std::move(sourceType), ImportSource {});
}

QCoro::Task<QString> StudyRepository::importDocumentIn(
    Executor& executor, QString notebookId, QString title, QString content, QString originalContent, QString sourceType)
{
    auto self = shared_from_this();
    // Runs on the caller's executor rather than on _database; an exception here undoes the import
    // and passes on to the caller.
    auto body = [this, notebookId, title, content, originalContent, sourceType](Executor& tx) {
        return importIn(tx, notebookId, title, content, originalContent, sourceType, ImportSource {});
    };
    co_return co_await executor.transaction(body);
}

// The notebook check and the validation come before the first insert, so a refused import has
// written nothing.
QCoro::Task<QString> StudyRepository::importIn(Executor& tx, QString notebookId, QString title, QString content,
    QString originalContent, QString sourceType, ImportSource source)
{
    const LocalAccess guard(tx, _ownerId);
    co_await guard.notebook(notebookId);
    validateStudyDocument(title, content);
    const QString id = _newId();
    DocumentsCompanion optional { .sourceType = sourceType };
    if (source.source) {
        optional.sourceUri = source.source;
    }
    if (source.bytes) {
        optional.originalBytes = source.bytes;
    }
    if (source.fileName) {
        optional.originalFileName = source.fileName;
    }
    // Only the title is trimmed. The content is stored exactly as splitIn receives it below, since
    // trimming one and not the other would shift every chapter offset.
    auto record = DocumentsCompanion::insert({ .id = id,
                                                 .notebookId = notebookId,
                                                 .ownerId = _ownerId,
                                                 .title = text::trim(title),
                                                 .originalContent = originalContent,
                                                 .content = content },
        std::move(optional));
    co_await tx.insert(std::move(record));
    // The insert above sets no localVersion, so this 1 has to equal the version a new document row
    // starts with, or chapterIn would take the fresh chapters for outdated ones.
    co_await splitIn(tx, id, content, 1);
    co_return id;
}

QCoro::Task<> StudyRepository::revise(QString documentId, QString title, QString content)
{
    auto self = shared_from_this();
    auto body = [this, documentId, title, content](Executor& tx) { return reviseIn(tx, documentId, title, content); };
    co_await _database->transaction(body);
}

// Runs inside the transaction of revise. The steps that can refuse come before the chapters, cards
// and document are touched, and the new chapters are cut last.
QCoro::Task<> StudyRepository::reviseIn(Executor& tx, QString documentId, QString title, QString content)
{
    const LocalAccess guard(tx, _ownerId);
    const Document document = co_await guard.document(documentId);
    validateStudyDocument(title, content);
    const QDateTime now = _clock->now();
    Expr documentRow = DocumentsTable::id == documentId;
    // With the same text all offsets stay valid, so a title can be changed even while a chapter is
    // being analysed. The comparison is exact: one added space counts as a new text.
    if (content == document.content) {
        DocumentsCompanion titleOnly { .title = text::trim(title), .updatedAt = now };
        co_await tx.update(std::move(titleOnly), std::move(documentRow));
        co_return;
    }

    // In these states the service may be working on the present text, and its answer would not fit
    // the new one.
    const std::vector<QString> analysing { QString::fromLatin1(chapter_state::uploading),
        QString::fromLatin1(chapter_state::queued), QString::fromLatin1(chapter_state::running) };
    Query busy { .where = StudyChaptersTable::documentId == documentId && StudyChaptersTable::state.isIn(analysing) };
    const auto analysed = co_await tx.selectFirst<StudyChaptersTable>(std::move(busy));
    if (analysed) {
        throw ArgumentError(kWaitForAnalysis);
    }
    co_await reanchorIn(tx, documentId, content);

    // Must run before splitIn: the condition covers all chapters of the document and would retire
    // the new ones as well.
    StudyChaptersCompanion retired { .state = QString::fromLatin1(chapter_state::stale) };
    Expr documentChapters = StudyChaptersTable::documentId == documentId;
    co_await tx.update(std::move(retired), std::move(documentChapters));

    // Candidates were proposed from the old text. Cards in any other state keep their rows as they
    // are.
    StudyCardsCompanion dismissed { .status = QString::fromLatin1(card_value::dismissed) };
    Expr candidates = StudyCardsTable::documentId == documentId
        && StudyCardsTable::status == QString::fromLatin1(card_value::candidate);
    co_await tx.update(std::move(dismissed), std::move(candidates));

    // A document at version 3 goes to 4. Its old chapters keep the stamp 3, and the new ones get 4
    // from the same variable below, which keeps row and chapters in agreement.
    const qint64 version = document.localVersion + 1;
    DocumentsCompanion revised { .title = text::trim(title),
        .content = content,
        .localVersion = version,
        .syncStatus = kRepositoryDirty,
        .updatedAt = now };
    co_await tx.update(std::move(revised), std::move(documentRow));

    // Saved reading positions refer to the old text and mean nothing in the new one.
    Expr positions = ReadingProgressEntriesTable::documentId == documentId;
    co_await tx.deleteWhere<ReadingProgressEntriesTable>(std::move(positions));
    co_await splitIn(tx, documentId, content, version);
}

// Annotations already marked deleted are left out, so they cannot hold up a revision. A live one
// that cannot be placed refuses the whole revision.
QCoro::Task<> StudyRepository::reanchorIn(Executor& tx, QString documentId, QString content)
{
    Query live { .where = AnnotationsTable::documentId == documentId && AnnotationsTable::deletedAt.isNull() };
    const auto annotations = co_await tx.select<AnnotationsTable>(std::move(live));
    for (const Annotation& annotation : annotations) {
        const auto position = studyUniquePosition(content, annotation.selectedText);
        if (!position) {
            // The transaction undoes the annotations already moved.
            throw ArgumentError(kAnnotationNotUnique);
        }
        // The end is exclusive. If a 3-character passage now stands at 15, the offsets become 15
        // and 18. Version and sync status are written even when the passage has not moved.
        AnnotationsCompanion moved { .startOffset = qint64(*position),
            .endOffset = qint64(*position + annotation.selectedText.size()),
            .localVersion = annotation.localVersion + 1,
            .syncStatus = kRepositoryDirty };
        Expr row = AnnotationsTable::id == annotation.id;
        co_await tx.update(std::move(moved), std::move(row));
    }
}

QCoro::Task<QString> StudyRepository::originalText(QString documentId)
{
    auto self = shared_from_this();
    const LocalAccess guard = access();
    const Document document = co_await guard.document(documentId);
    // reviseIn writes only `content`, so the text stored at import outlasts any number of
    // revisions.
    co_return document.originalContent;
}

QCoro::Task<> StudyRepository::recordReading(qint64 articleId, qint64 seconds)
{
    auto self = shared_from_this();
    try {
        // Awaited inside the try block so that a failure is thrown here and caught; returning the
        // remote's task instead would pass it to the caller.
        co_await _remote->recordReading(articleId, seconds);
    } catch (...) {
        // Reading time is a report on the side: no connection, no report, nothing to tell anyone.
    }
}

} // namespace kestrine
