#pragma once

#include "features/books/domain/public_book_chapter.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace kestrine {

class AppDatabase;
class BookRemoteService;
class MaterialLocalService;

// What the book reader reads and reports besides the service's chapter list: whether a book was
// imported on this machine, its chapters from the chapter files, the learner's read record, and
// the reading minutes of a book of the service.
class BookReaderChapters final {
public:
    BookReaderChapters() = delete;

    // A local row of that id whose source type is "upload_file". A failed lookup counts as no.
    static QCoro::Task<bool> isLocalBook(std::shared_ptr<MaterialLocalService> store, qint64 materialId);
    // One chapter per chapter row, in the rows' order, with the text of the file named by its sort order.
    static QCoro::Task<std::vector<PublicBookChapter>> localChapters(
        std::shared_ptr<MaterialLocalService> store, qint64 materialId);
    // Whether `userId` already copied the book into the notes library.
    static QCoro::Task<bool> hasReadRecord(std::shared_ptr<AppDatabase> db, qint64 userId, qint64 materialId);
    // Sends the minutes when there is at least one; every failure is dropped.
    static QCoro::Task<> reportReadingTime(
        std::shared_ptr<BookRemoteService> service, qint64 materialId, qint64 minutes);
};

} // namespace kestrine
