/*
 * Works out which books a learner has copied into the notes library, and deletes the rows of one
 * such copy. A copy is recognised by the sync id built from the book's kind and number. Because a
 * local upload's copy may carry the service form of that id, the queries and the removal also
 * compare titles to tell the two apart.
 */
#include "features/books/data/book_copies.h"

#include "core/persistence/executor.h"
#include "core/persistence/tables/library_tables.h"
#include "core/persistence/tables/material_tables.h"

namespace kestrine {

namespace {

// The SQL below spells out both prefixes again, so a change here must be made there too.
const QString kBookCopiesServicePrefix = QStringLiteral("book_");
const QString kBookCopiesLocalPrefix = QStringLiteral("local_book_");

// A live book article `a` of the learner (`?` the text user id its rows name).
const QString kBookCopiesLearnersBook
    = QStringLiteral("a.source_type = 'EPUB_BOOK' AND a.deleted_at IS NULL AND a.user_id = ?");
// What tells a copy an earlier version made of the material `m` from a copy of the service's book of
// the same number: an imported file, and the copy titled with its name (the name the copy was made
// with, trimmed by the reader).
const QString kBookCopiesEarlierLocal = QStringLiteral(
    "a.sync_id = 'book_' || m.id AND m.source_type = 'upload_file' AND (a.title = m.name OR a.title = trim(m.name))");

QSet<qint64> bookCopyIds(const SqlResult& rows)
{
    QSet<qint64> ids;
    for (int row = 0; row < rows.size(); ++row) {
        ids.insert(rows.value(row, 0).toInt());
    }
    return ids;
}

} // namespace

QString BookCopies::syncIdOf(const MaterialRef& book)
{
    return (book.isLocal() ? kBookCopiesLocalPrefix : kBookCopiesServicePrefix) + QString::number(book.id);
}

QString BookCopies::ownerText(const AccountGuard& learner)
{
    return QString::number(learner.ownerId());
}

QCoro::Task<BookCopies> BookCopies::of(std::shared_ptr<Executor> db, AccountGuard learner)
{
    BookCopies copies;
    // A learner who no longer holds the session gets two empty sets, without a query.
    if (!learner.holds()) {
        co_return copies;
    }
    const QString owner = ownerText(learner);
    // The bindings follow the order of the question marks: the material's owner first, then the
    // text id inside the inserted article condition.
    auto locals = db->selectRaw(
        QStringLiteral("SELECT m.id FROM user_materials m WHERE m.user_id = ? AND EXISTS (SELECT 1 FROM articles a "
                       "WHERE %1 AND (a.sync_id = 'local_book_' || m.id OR (%2)))")
            .arg(kBookCopiesLearnersBook, kBookCopiesEarlierLocal),
        { SqlValue(learner.materialsUserId()), SqlValue(owner) });
    copies.local = bookCopyIds(co_await std::move(locals));
    // Service copies are counted from read records, not articles. A record for book 7 is left out
    // when the learner's own upload 7 has a live copy keyed "book_7" under its name, as that copy
    // is already in the local set.
    auto services = db->selectRaw(
        QStringLiteral("SELECT r.book_id FROM user_book_read_records r WHERE r.user_id = ? AND NOT EXISTS (SELECT 1 "
                       "FROM user_materials m JOIN articles a WHERE m.id = r.book_id AND m.user_id = ? AND %1 AND %2)")
            .arg(kBookCopiesLearnersBook, kBookCopiesEarlierLocal),
        { SqlValue(learner.ownerId()), SqlValue(learner.materialsUserId()), SqlValue(owner) });
    copies.service = bookCopyIds(co_await std::move(services));
    co_return copies;
}

QCoro::Task<> BookCopies::removeLocal(std::shared_ptr<Executor> writes, AccountGuard learner, LearningMaterial material)
{
    const QString owner = ownerText(learner);
    const QString name = material.name;
    const bool imported = material.sourceType == QLatin1String("upload_file");
    const MaterialRef local = MaterialRef::ofLocal(material.id, learner.learner());
    // Both key forms are fetched, so the loop has to sort out which "book_" articles really belong
    // to this material.
    auto finding = writes->select<ArticlesTable>({ .where = ArticlesTable::sourceType == QStringLiteral("EPUB_BOOK")
            && ArticlesTable::deletedAt.isNull() && ArticlesTable::userId == owner
            && (ArticlesTable::syncId == syncIdOf(local)
                || ArticlesTable::syncId == syncIdOf(MaterialRef::ofService(material.id))) });
    const std::vector<Article> books = co_await std::move(finding);
    for (const Article& book : books) {
        const bool earlier = book.syncId != syncIdOf(local);
        const QString title = book.title.value_or(QString());
        // For an upload 7 named " Emma ", an article "book_7" titled "Emma" is removed, while one
        // with another title is kept.
        if (earlier && !(imported && (title == name || title == name.trimmed()))) {
            // The learner's copy of the service's book of the same number.
            continue;
        }
        // Chapters go before their book, since they are found through its id.
        auto chapters = writes->deleteWhere<ArticlesTable>(ArticlesTable::sourceBookId == book.id);
        co_await std::move(chapters);
        auto deleting = writes->deleteWhere<ArticlesTable>(ArticlesTable::id == book.id);
        co_await std::move(deleting);
        // The read record must go with such a copy: once the article is deleted, `of` would no
        // longer exclude the record and would report the service's book as copied. A copy under
        // the local key leaves the record alone, as it belongs to the service's book.
        if (earlier) {
            auto records
                = writes->deleteWhere<UserBookReadRecordsTable>(UserBookReadRecordsTable::userId == learner.ownerId()
                    && UserBookReadRecordsTable::bookId == material.id);
            co_await std::move(records);
        }
    }
}

} // namespace kestrine
