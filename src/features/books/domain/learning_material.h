#pragma once

#include "core/identity/learner.h"
#include "core/json/json.h"

#include <QString>

#include <optional>

namespace kestrine {

// Where a material lives, and which one it is there: the service's material of that id, or the
// `user_materials` row of that id kept on this machine for one learner. Ids of the two places start
// at 1 alike, so a number alone never names a book: a material is opened, read, copied into the
// notes library and deleted through this value.
struct MaterialRef {
    qint64 id = 0;
    // The learner whose material of this machine it is; none for the service's.
    std::optional<Learner> owner {};

    static MaterialRef ofService(qint64 id) { return MaterialRef { id, std::nullopt }; }
    static MaterialRef ofLocal(qint64 id, Learner owner) { return MaterialRef { id, owner }; }
    bool isLocal() const { return owner.has_value(); }

    bool operator==(const MaterialRef&) const = default;
};

// A learning material or book: one of the service's materials (its id the service's), or a row of
// the local `user_materials` table (its id the row's, `owner` the learner it was read for). The route
// extra of the book reader and the web material page.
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
    // Set on a material of this machine as its store reads it for a learner; none on the service's
    // (never part of the service's map).
    std::optional<Learner> owner {};

    // Where it lives: this machine's material of `owner`, else the service's.
    MaterialRef ref() const { return MaterialRef { id, owner }; }

    // A book: the type is "BOOK" in any case, or the file suffix contains "epub" in any case.
    bool isBook() const;

    // From a map of the service: `id` a number (cut to an integer) or absent, every other key text
    // or absent; a value of another kind fails with a FormatError.
    static LearningMaterial fromJson(const Json& map);

    bool operator==(const LearningMaterial&) const = default;
};

} // namespace kestrine
