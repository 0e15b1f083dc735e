/*
 * Fills a LearningMaterial from the service's JSON map, and tells from its type and file suffix
 * whether it is a book.
 */
#include "features/books/domain/learning_material.h"

namespace kestrine {

bool LearningMaterial::isBook() const
{
    // Either test is enough: type "book" passes with an empty suffix, and suffix "EPUB" passes
    // with type "ARTICLE".
    return type.toUpper() == QLatin1String("BOOK") || fileSuffix.toLower().contains(QLatin1String("epub"));
}

LearningMaterial LearningMaterial::fromJson(const Json& map)
{
    // The owner is left unset, so ref() on the result names the service's material, not one of
    // this machine.
    LearningMaterial material;
    material.id = json::readInt(map, "id");
    material.name = json::readString(map, "name");
    material.description = json::readString(map, "description");
    material.type = json::readString(map, "type");
    material.scope = json::readString(map, "scope", QStringLiteral("PERSONAL"));
    material.url = json::readString(map, "url");
    material.originalFileUrl = json::readString(map, "originalFileUrl");
    material.fileSuffix = json::readString(map, "fileSuffix");
    material.sourceType = json::readString(map, "sourceType");
    material.category = json::readString(map, "category");
    material.coverUrl = json::readOptionalString(map, "coverUrl");
    material.author = json::readOptionalString(map, "author");
    material.status = json::readOptionalString(map, "status");
    return material;
}

} // namespace kestrine
