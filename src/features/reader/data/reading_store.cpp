#include "features/reader/data/reading_store.h"

#include "core/async/clock.h"
#include "core/persistence/app_database.h"
#include "core/persistence/local_access.h"

#include <algorithm>

namespace kestrine {

namespace {

// Joins on the owner as well, so another owner's notebook or position never leaks into the list.
// NULL last_read_at sorts last in descending order: never-read documents follow the read ones.
const QString kRecentSql
    = QStringLiteral("SELECT d.id AS id, d.title AS title, length(d.content) AS content_length, "
                     "COALESCE(p.character_offset, 0) AS reading_offset, "
                     "(SELECT COUNT(*) FROM annotations a WHERE a.document_id = d.id AND a.owner_id = d.owner_id AND "
                     "a.deleted_at IS NULL) "
                     "AS annotation_count "
                     "FROM documents d "
                     "INNER JOIN notebooks n ON n.id = d.notebook_id AND n.owner_id = d.owner_id "
                     "LEFT JOIN reading_progress_entries p ON p.document_id = d.id AND p.owner_id = d.owner_id "
                     "WHERE d.owner_id = ? AND d.deleted_at IS NULL AND n.deleted_at IS NULL AND d.notebook_id = ? "
                     "ORDER BY p.last_read_at DESC, d.updated_at DESC");

qint64 clampOffset(qint64 offset, const QString& content)
{
    return std::clamp<qint64>(offset, 0, content.size());
}

QCoro::Task<> saveIn(Executor& tx, qint64 ownerId, QString documentId, qint64 offset, QDateTime now)
{
    const LocalAccess access(tx, ownerId);
    const Document document = co_await access.document(documentId);
    auto record = ReadingProgressEntriesCompanion::insert({ .documentId = documentId, .ownerId = ownerId },
        { .characterOffset = clampOffset(offset, document.content),
            .lastReadAt = now,
            .syncStatus = QStringLiteral("dirty") });
    co_await tx.insertOnConflictUpdate(std::move(record));
}

std::vector<ReadingSummary> toSummaries(const SqlResult& result)
{
    std::vector<ReadingSummary> summaries;
    summaries.reserve(size_t(result.size()));
    for (const SqlRow& row : result) {
        summaries.push_back(ReadingSummary {
            .id = row.read<QString>(QStringLiteral("id")),
            .title = row.read<QString>(QStringLiteral("title")),
            .contentLength = row.read<qint64>(QStringLiteral("content_length")),
            .readingOffset = row.read<qint64>(QStringLiteral("reading_offset")),
            .annotationCount = row.read<qint64>(QStringLiteral("annotation_count")),
        });
    }
    return summaries;
}

} // namespace

ReadingStore::ReadingStore(std::shared_ptr<AppDatabase> database, qint64 ownerId, std::shared_ptr<Clock> clock)
    : _database(std::move(database))
    , _ownerId(ownerId)
    , _clock(std::move(clock))
{
}

QCoro::Task<qint64> ReadingStore::restore(QString documentId)
{
    const LocalAccess access(*_database, _ownerId);
    const Document document = co_await access.document(documentId);
    Query query { .where
        = ReadingProgressEntriesTable::documentId == documentId && ReadingProgressEntriesTable::ownerId == _ownerId };
    const auto entry = co_await _database->selectFirst<ReadingProgressEntriesTable>(std::move(query));
    co_return clampOffset(entry ? entry->characterOffset : 0, document.content);
}

QCoro::Task<> ReadingStore::save(QString documentId, qint64 offset)
{
    const QDateTime now = _clock->now();
    const qint64 owner = _ownerId;
    auto body = [owner, documentId, offset, now](
                    Executor& tx) -> QCoro::Task<> { return saveIn(tx, owner, documentId, offset, now); };
    co_await _database->transaction(body);
}

Subscription ReadingStore::watchRecent(QString notebookId, SummaryCallback onData, ErrorCallback onError)
{
    SqlArgs args { SqlValue(_ownerId), SqlValue(std::move(notebookId)) };
    TableSet reads { QStringLiteral("documents"), QStringLiteral("notebooks"), QStringLiteral("annotations"),
        QStringLiteral("reading_progress_entries") };
    return _database->watchRaw(
        kRecentSql, std::move(args), std::move(reads),
        [onData = std::move(onData)](SqlResult result) { onData(toSummaries(result)); }, std::move(onError));
}

} // namespace kestrine
