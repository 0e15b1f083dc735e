/*
 * Builds one item of a collection note from its JSON object, with the document id read as text.
 */
#include "features/community/domain/note_package_item.h"

namespace kestrine {

NotePackageItem NotePackageItem::fromJson(const Json& object)
{
    NotePackageItem item;
    item.libraryDocId = json::readString(object, "libraryDocId");
    item.docName = json::readString(object, "docName");
    item.sortOrder = json::readInt(object, "sortOrder");
    return item;
}

} // namespace kestrine
