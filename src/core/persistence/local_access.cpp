/*
 * Fetches rows by id for one owner and walks up their parents: an annotation is returned only once
 * its document has passed, and a document only once its notebook has. The first check that fails
 * throws StateError with its own message and ends the walk. The version bump stands apart and
 * makes none of these checks.
 */
#include "core/persistence/local_access.h"

#include "core/errors/app_failure.h"
#include "core/persistence/executor.h"

namespace kestrine {

namespace {
const QString kNotebookMissing = QStringLiteral("笔记本不存在");
const QString kDocumentMissing = QStringLiteral("资料不存在");
const QString kAnnotationMissing = QStringLiteral("批注不存在");
} // namespace

QCoro::Task<Notebook> LocalAccess::notebook(QString id) const
{
    Query query { .where
        = NotebooksTable::id == id && NotebooksTable::ownerId == _ownerId && NotebooksTable::deletedAt.isNull() };
    auto row = co_await _executor->selectFirst<NotebooksTable>(std::move(query));
    if (!row) {
        throw StateError(kNotebookMissing);
    }
    co_return std::move(*row);
}

QCoro::Task<Document> LocalAccess::document(QString id) const
{
    Query query { .where
        = DocumentsTable::id == id && DocumentsTable::ownerId == _ownerId && DocumentsTable::deletedAt.isNull() };
    auto row = co_await _executor->selectFirst<DocumentsTable>(std::move(query));
    if (!row) {
        throw StateError(kDocumentMissing);
    }
    // The notebook is dropped; the call is made for its throw, so a live document in a deleted
    // notebook fails too. It comes after a suspension, so this object must outlive the task.
    co_await notebook(row->notebookId);
    co_return std::move(*row);
}

QCoro::Task<Annotation> LocalAccess::annotation(QString id) const
{
    Query query { .where
        = AnnotationsTable::id == id && AnnotationsTable::ownerId == _ownerId && AnnotationsTable::deletedAt.isNull() };
    auto row = co_await _executor->selectFirst<AnnotationsTable>(std::move(query));
    if (!row) {
        throw StateError(kAnnotationMissing);
    }
    // Brings in the notebook check as well, so an annotation that passes costs three selects.
    co_await document(row->documentId);
    co_return std::move(*row);
}

QCoro::Task<> LocalAccess::bump(const TableDescription& table, QString id) const
{
    // Everything is taken from `table` here, before the work is queued, so the caller's description
    // need not outlive the call. The table name comes from its declaration, never from outside; the
    // id travels as an argument.
    const QString& name = table.actualTableName();
    QString sql = QStringLiteral("UPDATE %1 SET local_version = local_version + 1 WHERE id = ?").arg(name);
    SqlArgs args { SqlValue(std::move(id)) };
    TableSet changed { name };
    return runBump(_executor, std::move(sql), std::move(args), std::move(changed));
}

// Static with by-value parameters: the coroutine keeps its own copies and needs no LocalAccess,
// only a live Executor.
QCoro::Task<> LocalAccess::runBump(Executor* executor, QString sql, SqlArgs args, TableSet changed)
{
    co_await executor->executeRaw(std::move(sql), std::move(args), std::move(changed));
}

} // namespace kestrine
