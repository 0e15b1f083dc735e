#pragma once

#include "core/async/run_on_worker.h"

#include <QThreadPool>

namespace kestrine {

// The threads a book import's blocking work runs on (its copies, its record, the book's pages).
// Not Qt's global pool: the application joins that one as it goes, and the program's end must
// never wait for an import, however long its page (what an import ended so had written, the next
// start removes: MaterialFileStore's import record). Made once and never destroyed, for the same
// reason.
QThreadPool& bookImportThreads();

// runOnWorker on the import's threads.
template <class F> auto runImportWork(F work) -> QCoro::Task<std::invoke_result_t<F&>>
{
    return runOnWorkerIn(bookImportThreads(), std::move(work));
}

} // namespace kestrine
