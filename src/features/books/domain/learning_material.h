#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace kestrine {

// A learning material or book: one of the service's materials (its id the service's), or a row of
// the local `user_materials` table (its id the row's). The route extra of the book reader and the
// web material page.
struct LearningMaterial {
    qint64 id = 0;
    // "" when the service gave none.
    QString name {};
    QString description {};
    // "BOOK" or "ARTICLE" for an address; for a file its extension in upper case as a book, or "ARTICLE".
    QString type {};
    // "PERSONAL" or "PUBLIC".
    QString scope = QStringLiteral("PERSONAL");
    QString url {};
    QString originalFileUrl {};
    // "url" for an address, else the file's extension in lower case.
    QString fileSuffix {};
    // "remote_url" or "upload_file".
    QString sourceType {};
    QString category {};
    // A local material: the full path of its cover copy. A server material: the service's address.
    std::optional<QString> coverUrl {};
    std::optional<QString> author {};
    std::optional<QString> status {};

    // A book: the type is "BOOK" in any case, or the file suffix contains "epub" in any case.
    bool isBook() const;

    // From a map of the service: `id` a number (cut to an integer) or absent, every other key text
    // or absent; a value of another kind fails with a FormatError.
    static LearningMaterial fromJson(const Json& map);

    bool operator==(const LearningMaterial&) const = default;
};

} // namespace kestrine
