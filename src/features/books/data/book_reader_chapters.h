#pragma once

#include "core/persistence/tables/material_tables.h"
#include "features/books/domain/learning_material.h"
#include "features/books/domain/public_book_chapter.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class BookRemoteService;
class MaterialLocalService;

// A book's chapters with their text, as read from where the book lives.
struct BookChapters {
    std::vector<PublicBookChapter> chapters;
    // Read from the chapter files of a book imported on this machine (its pictures are its own).
    bool fromChapterFiles = false;
    // The service's book they came from, where reading minutes are reported; none for a book read
    // from this machine.
    std::optional<qint64> serviceBook;
};

// What the book reader and the copy into the notes library read of a book, and the reading minutes
// of a book of the service.
class BookReaderChapters final {
public:
    BookReaderChapters() = delete;

    // The chapters of `book`, through the learner's store and service client. A book of the service
    // comes from the service. A material of this machine must be the store's learner's (else a
    // StateError, "资料不存在", as for a missing one): an imported file is read from its
    // chapter rows and files; a copy of a service material from the service's book it copies;
    // anything else has no chapters. A number alone never picks the place.
    static QCoro::Task<BookChapters> read(
        MaterialRef book, std::shared_ptr<MaterialLocalService> store, std::shared_ptr<BookRemoteService> remote);
    // Whether a material of this machine is read from its own chapter files (an imported file),
    // rather than from the service.
    static bool readsChapterFiles(const UserMaterial& row);
    // Sends the minutes when there is at least one; every failure is dropped.
    static QCoro::Task<> reportReadingTime(
        std::shared_ptr<BookRemoteService> service, qint64 materialId, qint64 minutes);
};

} // namespace kestrine
