#include "features/books/data/book_import_threads.h"

namespace kestrine {

QThreadPool& bookImportThreads()
{
    static QThreadPool* const threads = [] {
        auto* pool = new QThreadPool;
        // Each import is one page after another on one thread; a few may run side by side.
        pool->setMaxThreadCount(4);
        return pool;
    }();
    return *threads;
}

} // namespace kestrine
