#pragma once

#include "features/books/data/book_import.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class AppDatabase;

// What the start-up repair did to one learner's unfinished books (BookImport::repair), kept until
// that learner next uses the application and is told: the `app_metadata` value of
// `Stores::unfinishedBooksNotice` under the owner their material rows name, the names of the books
// completed and removed as a JSON object. A value that cannot be read counts as none.
class UnfinishedBooksNotices final {
public:
    UnfinishedBooksNotices() = delete;

    // Adds `books` to what `owner` will be told.
    static QCoro::Task<> keep(std::shared_ptr<AppDatabase> database, qint64 owner, BookImport::UnfinishedBooks books);
    // What `owner` is to be told, taken from the store: each notice is told once.
    static QCoro::Task<BookImport::UnfinishedBooks> take(std::shared_ptr<AppDatabase> database, qint64 owner);
};

} // namespace kestrine
