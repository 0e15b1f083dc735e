/*
 * Reads one chapter's map key by key into a PublicBookChapter; sortOrder is taken as it comes,
 * with no check here of its range.
 */
#include "features/books/domain/public_book_chapter.h"

namespace kestrine {

PublicBookChapter PublicBookChapter::fromJson(const Json& map)
{
    PublicBookChapter chapter;
    chapter.id = json::readInt(map, "id");
    chapter.materialId = json::readInt(map, "materialId");
    chapter.title = json::readString(map, "title");
    chapter.content = json::readString(map, "content");
    chapter.sortOrder = json::readInt(map, "sortOrder");
    chapter.filename = json::readString(map, "filename");
    return chapter;
}

} // namespace kestrine
