/*
 * Reads, creates and soft-deletes the documents of the one owner fixed at construction. Both reads
 * go through the same live-row filter and come out as a LearningDocument, once from findById and
 * repeatedly from watchById. Creating checks its arguments before it takes an id and a time and
 * inserts a row. Deleting asks LocalAccess for the document first, then changes the document, its
 * annotations and the reading positions in one transaction, with one timestamp shared by the rows
 * it marks.
 */
#include "features/documents/data/drift_document_repository.h"

#include "core/async/clock.h"
#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/local_access.h"
#include "core/text/text_util.h"

namespace kestrine {

namespace {

const QString kSignInAgain = QStringLiteral("请重新登录");
const QString kBadTitleOrContent = QStringLiteral("标题需为 1～200 字，正文不能为空");
const QString kDirty = QStringLiteral("dirty");
constexpr qsizetype kMaxTitleLength = 200;

// A document of another owner or one already deleted matches nothing, so callers see it exactly as
// they see an unknown id.
Query liveDocument(const QString& id, qint64 ownerId)
{
    return { .where
        = DocumentsTable::id == id && DocumentsTable::ownerId == ownerId && DocumentsTable::deletedAt.isNull() };
}

// The document row, its live annotations (of every owner) and every reader's position, together.
QCoro::Task<> deleteIn(Executor& tx, qint64 ownerId, QString id, QDateTime now)
{
    DocumentsCompanion documentChanges {
        .syncStatus = kDirty, .updatedAt = now, .deletedAt = std::optional<QDateTime>(now)
    };
    Expr documentRow = DocumentsTable::id == id;
    co_await tx.update(std::move(documentChanges), std::move(documentRow));
    const DocumentsTable documents;
    const LocalAccess access(tx, ownerId);
    co_await access.bump(documents, id);

    // Annotations deleted earlier are left out, so their deletion time and version stay as they
    // were. The rows are read first because each new version derives from the row's own: 4 becomes
    // 5 while another goes from 1 to 2.
    Query liveAnnotations { .where = AnnotationsTable::documentId == id && AnnotationsTable::deletedAt.isNull() };
    const auto annotations = co_await tx.select<AnnotationsTable>(std::move(liveAnnotations));
    for (const Annotation& annotation : annotations) {
        AnnotationsCompanion changes { .localVersion = annotation.localVersion + 1,
            .syncStatus = kDirty,
            .updatedAt = now,
            .deletedAt = std::optional<QDateTime>(now) };
        Expr row = AnnotationsTable::id == annotation.id;
        co_await tx.update(std::move(changes), std::move(row));
    }

    // Positions are removed outright, with no deletion time and no dirty mark left behind.
    Expr positions = ReadingProgressEntriesTable::documentId == id;
    co_await tx.deleteWhere<ReadingProgressEntriesTable>(std::move(positions));
}

} // namespace

// An empty newId falls back to text::uuidV7; calling an empty std::function in createText would
// throw instead.
DriftDocumentRepository::DriftDocumentRepository(
    qint64 ownerId, std::shared_ptr<AppDatabase> database, std::shared_ptr<Clock> clock, IdGenerator newId)
    : _ownerId(ownerId)
    , _database(std::move(database))
    , _clock(std::move(clock))
    , _newId(newId ? std::move(newId) : IdGenerator(&text::uuidV7))
{
}

// Copies the row without looking at its owner or deletedAt, so the caller has to have filtered it.
LearningDocument DriftDocumentRepository::toDocument(const Document& row)
{
    return LearningDocument {
        .id = row.id,
        .notebookId = row.notebookId,
        .title = row.title,
        .content = row.content,
        .contentVersion = row.localVersion,
    };
}

QCoro::Task<std::optional<LearningDocument>> DriftDocumentRepository::findById(QString id)
{
    Query query = liveDocument(id, _ownerId);
    auto row = co_await _database->selectFirst<DocumentsTable>(std::move(query));
    if (!row) {
        co_return std::nullopt;
    }
    co_return toDocument(*row);
}

Subscription DriftDocumentRepository::watchById(QString id, DocumentCallback onData, ErrorCallback onError)
{
    Query query = liveDocument(id, _ownerId);
    query.limit = 1;
    return _database->watch<DocumentsTable>(
        std::move(query),
        [onData = std::move(onData)](std::vector<Document> rows) {
            onData(rows.empty() ? std::nullopt : std::optional<LearningDocument>(toDocument(rows.front())));
        },
        std::move(onError));
}

QCoro::Task<QString> DriftDocumentRepository::createText(
    QString content, QString notebookId, qint64 ownerId, QString title)
{
    if (ownerId != _ownerId) {
        throw StateError(kSignInAgain);
    }
    const QString trimmedTitle = text::trim(title);
    // Length is measured after trimming and in UTF-16 units: 200 letters with spaces around them
    // pass, 201 letters fail, and an emoji outside the basic plane counts as two.
    if (trimmedTitle.isEmpty() || trimmedTitle.size() > kMaxTitleLength || text::isBlank(content)) {
        throw ArgumentError(kBadTitleOrContent);
    }
    const LocalAccess access(*_database, _ownerId);
    co_await access.notebook(notebookId);

    const QString id = _newId();
    const QDateTime now = _clock->now();
    // Stored as given: the text import page passes text it has trimmed itself.
    auto record = DocumentsCompanion::insert({ .id = id,
                                                 .notebookId = notebookId,
                                                 .ownerId = _ownerId,
                                                 .title = trimmedTitle,
                                                 .originalContent = content,
                                                 .content = content },
        { .createdAt = now, .updatedAt = now });
    co_await _database->insert(std::move(record));
    co_return id;
}

QCoro::Task<> DriftDocumentRepository::deleteDocument(QString id)
{
    const LocalAccess access(*_database, _ownerId);
    co_await access.document(id);
    const QDateTime now = _clock->now();
    const qint64 owner = _ownerId;
    // The lambda is no coroutine itself: it hands its captures to deleteIn, which takes id and now
    // by value and so keeps its own copies while suspended.
    auto body = [owner, id, now](Executor& tx) -> QCoro::Task<> { return deleteIn(tx, owner, id, now); };
    co_await _database->transaction(body);
}

} // namespace kestrine
