#pragma once

#include "core/navigation/page_context.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

namespace kestrine {

// Once the first page has painted: the books an import left unfinished are completed or removed
// (BookImport::repair), and the learner is told in one sentence on a snack
// bar when there were any. Only cards made before `runStarted` are an earlier run's.
QCoro::Task<> repairUnfinishedBooksAtStart(PageContext context, QDateTime runStarted);

} // namespace kestrine
