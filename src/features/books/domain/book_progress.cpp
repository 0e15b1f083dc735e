/*
 * Copies the service's JSON answer into a BookProgress key by key; every number but the id lands
 * in an optional, so "none" and 0 stay distinct.
 */
#include "features/books/domain/book_progress.h"

namespace kestrine {

BookProgress BookProgress::fromJson(const Json& map)
{
    BookProgress progress;
    progress.id = json::readInt(map, "id");
    progress.currentChapterId = json::readOptionalInt(map, "currentChapterId");
    progress.currentPosition = json::readOptionalInt(map, "currentPosition");
    progress.readingTime = json::readOptionalInt(map, "readingTime");
    progress.totalProgress = json::readOptionalDouble(map, "totalProgress");
    return progress;
}

} // namespace kestrine
