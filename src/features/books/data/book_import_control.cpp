/*
 * Ends a stopped import by throwing a StateError; without a stop flag the check always passes.
 */
#include "features/books/data/book_import_control.h"

#include "core/errors/app_failure.h"

namespace kestrine {

QString BookImportControl::stoppedMessage()
{
    return QStringLiteral("书籍导入已中止");
}

void BookImportControl::check() const
{
    if (stopped()) {
        throw StateError(stoppedMessage());
    }
}

} // namespace kestrine
