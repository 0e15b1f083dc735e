/*
 * Watches the documents of one notebook and delivers them as reading summaries, the most recently
 * read first. Three places have to change together: the column aliases in the SQL, the names
 * toSummaries reads, and the set of tables watchRecent hands to the database.
 */
#include "features/notebooks/data/reading_list_store.h"

#include "core/persistence/app_database.h"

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

// Keeps the order of the rows, and an empty result gives an empty vector. A document with 1200
// characters, no progress entry, two live annotations and one deleted becomes length 1200, offset
// 0 (from the COALESCE) and count 2.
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

ReadingListStore::ReadingListStore(std::shared_ptr<AppDatabase> database, qint64 ownerId)
    : _database(std::move(database))
    , _ownerId(ownerId)
{
}

Subscription ReadingListStore::watchRecent(QString notebookId, SummaryCallback onData, ErrorCallback onError)
{
    // Bound by position: the owner fills the first placeholder and the notebook the second, so
    // this order must match the WHERE clause.
    SqlArgs args { SqlValue(_ownerId), SqlValue(std::move(notebookId)) };
    // Names each table the query touches, including annotations, which appears only in the
    // subquery. A table missing here would not be declared as a source of the watched result.
    TableSet reads { QStringLiteral("documents"), QStringLiteral("notebooks"), QStringLiteral("annotations"),
        QStringLiteral("reading_progress_entries") };
    return _database->watchRaw(
        kRecentSql, std::move(args), std::move(reads),
        [onData = std::move(onData)](SqlResult result) { onData(toSummaries(result)); }, std::move(onError));
}

} // namespace kestrine
