/*
 * Stores one owner's text annotations in the local database and turns rows into domain objects. A
 * new annotation is inserted only after its passage is found unchanged in the document. Edits and
 * deletions run in a transaction that reads the row, raises its version and marks it dirty. A
 * deletion keeps the row and sets deletedAt, which the live query filters out, so the three
 * writing paths and the watch agree on what counts as live.
 */
#include "features/annotations/data/drift_annotation_repository.h"

#include "core/async/clock.h"
#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/local_access.h"
#include "core/text/text_util.h"

namespace kestrine {

namespace {

const QString kSignInAgain = QStringLiteral("请重新登录");
const QString kStalePassage = QStringLiteral("原文选区已失效，请重新选择");
const QString kDirty = QStringLiteral("dirty");

struct Edit {
    qint64 colorValue = 0;
    QString note;
    AnnotationType type = AnnotationType::understanding;
};

// Takes id and edit by value because a coroutine can outlive its caller's arguments; tx is a
// reference and must stay valid until the task ends.
QCoro::Task<> updateIn(Executor& tx, qint64 ownerId, QString id, Edit edit, QDateTime now)
{
    const LocalAccess access(tx, ownerId);
    // Read inside the same transaction as the write, so the new localVersion builds on the row
    // being changed: 3 becomes 4. This lookup is also the only step that uses ownerId, since the
    // update below matches by id alone.
    const Annotation current = co_await access.annotation(id);
    AnnotationsCompanion changes { .type = annotationTypeName(edit.type),
        .colorValue = edit.colorValue,
        .note = text::trim(edit.note),
        .localVersion = current.localVersion + 1,
        .syncStatus = kDirty,
        .updatedAt = now };
    Expr row = AnnotationsTable::id == id;
    co_await tx.update(std::move(changes), std::move(row));
}

QCoro::Task<> deleteIn(Executor& tx, qint64 ownerId, QString id, QDateTime now)
{
    const LocalAccess access(tx, ownerId);
    const Annotation current = co_await access.annotation(id);
    // The row is kept, not removed: the raised version and the dirty status record the deletion
    // like any other change, and both timestamps carry the same moment.
    AnnotationsCompanion changes { .localVersion = current.localVersion + 1,
        .syncStatus = kDirty,
        .updatedAt = now,
        .deletedAt = std::optional<QDateTime>(now) };
    Expr row = AnnotationsTable::id == id;
    co_await tx.update(std::move(changes), std::move(row));
}

} // namespace

// An empty newId is replaced by text::uuidV7, so create can call _newId without testing it.
DriftAnnotationRepository::DriftAnnotationRepository(
    qint64 ownerId, std::shared_ptr<AppDatabase> database, std::shared_ptr<Clock> clock, IdGenerator newId)
    : _ownerId(ownerId)
    , _database(std::move(database))
    , _clock(std::move(clock))
    , _newId(newId ? std::move(newId) : IdGenerator(&text::uuidV7))
{
}

bool DriftAnnotationRepository::passageMatches(
    const QString& content, qint64 start, qint64 end, const QString& selectedText)
{
    // These tests give 0 <= start < end <= size, which sliced needs, as it does not check its
    // range in release builds. An empty passage is refused, while an end equal to the size is
    // allowed. In "abcdef", 2 to 4 slices two units from index 2 and matches only "cd".
    if (start < 0 || end > content.size() || start >= end) {
        return false;
    }
    return QStringView(content).sliced(start, end - start) == selectedText;
}

// deletedAt is not carried over, so a caller that wants live annotations must filter the rows
// first, as watchByDocument does.
LearningAnnotation DriftAnnotationRepository::toAnnotation(const Annotation& row)
{
    return LearningAnnotation {
        .id = row.id,
        .documentId = row.documentId,
        .ownerId = row.ownerId,
        .type = annotationTypeFromName(row.type),
        .colorValue = row.colorValue,
        .selectedText = row.selectedText,
        .startOffset = row.startOffset,
        .endOffset = row.endOffset,
        .note = row.note,
        .createdAt = row.createdAt,
    };
}

QCoro::Task<QString> DriftAnnotationRepository::create(qint64 colorValue, QString documentId, qint64 endOffset,
    QString note, qint64 ownerId, QString selectedText, qint64 startOffset, AnnotationType type)
{
    // Compared before any database work, so a call made for another owner, for instance from a
    // view that outlived a change of learner, writes nothing.
    if (ownerId != _ownerId) {
        throw StateError(kSignInAgain);
    }
    const LocalAccess access(*_database, _ownerId);
    const Document document = co_await access.document(documentId);
    // The offsets alone would still fit a document whose text was edited; comparing the selected
    // text catches that case.
    if (!passageMatches(document.content, startOffset, endOffset, selectedText)) {
        throw ArgumentError(kStalePassage);
    }
    const QString id = _newId();
    auto record = AnnotationsCompanion::insert({ .id = id,
                                                   .documentId = documentId,
                                                   .ownerId = ownerId,
                                                   .type = annotationTypeName(type),
                                                   .colorValue = colorValue,
                                                   .selectedText = selectedText,
                                                   .startOffset = startOffset,
                                                   .endOffset = endOffset },
        { .note = text::trim(note) });
    co_await _database->insert(std::move(record));
    co_return id;
}

QCoro::Task<> DriftAnnotationRepository::update(QString id, qint64 colorValue, QString note, AnnotationType type)
{
    // Taken once, before the transaction starts, so the time is that of the request.
    const QDateTime now = _clock->now();
    const qint64 owner = _ownerId;
    Edit edit { colorValue, std::move(note), type };
    // The lambda captures values rather than this, and is not itself a coroutine: it hands its
    // captures to updateIn, which keeps its own copies while suspended.
    auto body = [owner, id, edit, now](Executor& tx) -> QCoro::Task<> { return updateIn(tx, owner, id, edit, now); };
    co_await _database->transaction(body);
}

QCoro::Task<> DriftAnnotationRepository::deleteAnnotation(QString id)
{
    const QDateTime now = _clock->now();
    const qint64 owner = _ownerId;
    auto body = [owner, id, now](Executor& tx) -> QCoro::Task<> { return deleteIn(tx, owner, id, now); };
    co_await _database->transaction(body);
}

Subscription DriftAnnotationRepository::watchByDocument(QString documentId, ListCallback onData, ErrorCallback onError)
{
    Query query { .where = AnnotationsTable::documentId == documentId && AnnotationsTable::ownerId == _ownerId
            && AnnotationsTable::deletedAt.isNull(),
        .orderBy = { AnnotationsTable::startOffset.asc() } };
    // The row callback captures only onData, and toAnnotation is static, so a delivery does not
    // reach back into this repository object.
    return _database->watch<AnnotationsTable>(
        std::move(query),
        [onData = std::move(onData)](std::vector<Annotation> rows) {
            std::vector<LearningAnnotation> annotations;
            annotations.reserve(rows.size());
            for (const Annotation& row : rows) {
                annotations.push_back(toAnnotation(row));
            }
            onData(std::move(annotations));
        },
        std::move(onError));
}

} // namespace kestrine
