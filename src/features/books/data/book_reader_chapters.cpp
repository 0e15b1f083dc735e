#include "features/books/data/book_reader_chapters.h"

#include "core/persistence/app_database.h"
#include "features/books/data/book_remote_service.h"
#include "features/books/data/material_local_service.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcBookReaderData, "kestrine.books.reader", QtWarningMsg)

} // namespace

QCoro::Task<bool> BookReaderChapters::isLocalBook(std::shared_ptr<MaterialLocalService> store, qint64 materialId)
{
    try {
        auto finding = store->getMaterial(materialId);
        const std::optional<LearningMaterial> material = co_await std::move(finding);
        co_return material && material->sourceType == QLatin1String("upload_file");
    } catch (const std::exception& e) {
        qCDebug(lcBookReaderData) << "local material not looked up:" << e.what();
        co_return false;
    }
}

QCoro::Task<std::vector<PublicBookChapter>> BookReaderChapters::localChapters(
    std::shared_ptr<MaterialLocalService> store, qint64 materialId)
{
    auto listing = store->getChapters(materialId);
    const std::vector<LocalEpubChapter> rows = co_await std::move(listing);
    std::vector<PublicBookChapter> chapters;
    chapters.reserve(rows.size());
    for (const LocalEpubChapter& row : rows) {
        auto reading = store->getChapterContent(materialId, row.sortOrder);
        QString text = co_await std::move(reading);
        chapters.push_back(PublicBookChapter { .id = row.id,
            .materialId = row.materialId,
            .title = row.title,
            .content = std::move(text),
            .sortOrder = row.sortOrder,
            .filename = row.filename });
    }
    co_return chapters;
}

QCoro::Task<bool> BookReaderChapters::hasReadRecord(std::shared_ptr<AppDatabase> db, qint64 userId, qint64 materialId)
{
    Query query { .where = UserBookReadRecordsTable::userId == userId && UserBookReadRecordsTable::bookId == materialId,
        .limit = 1 };
    auto finding = db->select<UserBookReadRecordsTable>(std::move(query));
    const std::vector<UserBookReadRecord> rows = co_await std::move(finding);
    co_return !rows.empty();
}

QCoro::Task<> BookReaderChapters::reportReadingTime(
    std::shared_ptr<BookRemoteService> service, qint64 materialId, qint64 minutes)
{
    if (minutes < 1 || !service) {
        co_return;
    }
    try {
        auto sending = service->addReadingTime(materialId, minutes);
        co_await std::move(sending);
    } catch (const std::exception& e) {
        qCDebug(lcBookReaderData) << "reading time not reported:" << e.what();
    }
}

} // namespace kestrine
