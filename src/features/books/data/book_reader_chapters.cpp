#include "features/books/data/book_reader_chapters.h"

#include "core/errors/app_failure.h"
#include "features/books/data/book_remote_service.h"
#include "features/books/data/material_local_service.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcBookReaderData, "kestrine.books.reader", QtWarningMsg)

} // namespace

QCoro::Task<BookChapters> BookReaderChapters::read(
    MaterialRef book, std::shared_ptr<MaterialLocalService> store, std::shared_ptr<BookRemoteService> remote)
{
    BookChapters read;
    std::optional<qint64> serviceBook;
    if (!book.isLocal()) {
        serviceBook = book.id;
    } else {
        // Whose the book is, asked once: its chapters are read through the row found.
        auto finding = store->getMaterialRow(book.id);
        std::optional<OwnMaterialRow> row = co_await std::move(finding);
        if (!row) {
            throw StateError(MaterialLocalService::missingMessage());
        }
        if (readsChapterFiles(row->row())) {
            auto listing = store->readChapters(std::move(*row));
            read.chapters = co_await std::move(listing);
            read.fromChapterFiles = true;
            co_return read;
        }
        // A copy of one of the service's materials is read as the service's book it copies; a
        // material made here from an address has no chapters to read.
        serviceBook = row->row().remoteId;
        if (!serviceBook) {
            qCDebug(lcBookReaderData) << "material of this machine without chapters:" << book.id;
            co_return read;
        }
    }
    auto fetching = remote->getChaptersWithContent(*serviceBook);
    read.chapters = co_await std::move(fetching);
    read.serviceBook = serviceBook;
    co_return read;
}

bool BookReaderChapters::readsChapterFiles(const UserMaterial& row)
{
    return row.sourceType == QLatin1String("upload_file");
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
