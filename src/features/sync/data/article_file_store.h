#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class AppPaths;

// A name for an id from the service, one entry inside a folder: the id's safe form
// (`AppPaths::toSafeName`), "-", and the first `digestDigits` hex digits of the SHA-256 of its UTF-8
// (`AppPaths::digestName`).
// The note files and the article content store both keep ids that are alike once made safe ("a:b",
// "a_b") apart with it.
QString syncIdSuffixedName(const QString& id, int digestDigits);

// The article content store: a copy of each pushed article's markdown in
// "<storage root>/articles/<folder>/content.md", UTF-8. The sync id names one folder: an id that is
// empty, "." or "..", or holds "/" or "\", names none (reading gives no content, writing fails with
// an ArgumentError); any other id is stored under `folderName`, so no id from the service can reach
// outside the articles folder of `paths`. The file work runs off the calling thread.
class ArticleFileStore final {
public:
    ArticleFileStore() = delete;

    // Whether the sync id names a folder of the store.
    static bool namesFolder(const QString& syncId);
    // The folder of a sync id: the id itself when it is its own safe form (so copies stored by
    // earlier versions stay where they are), else its safe form with the 8-digit suffix of
    // `syncIdSuffixedName`.
    static QString folderName(const QString& syncId);
    // The article's folder, created with its parents when missing.
    static QCoro::Task<QString> articleDir(std::shared_ptr<AppPaths> paths, QString syncId);
    // "<article folder>/content.md" (the folder is created as above).
    static QCoro::Task<QString> contentMdFile(std::shared_ptr<AppPaths> paths, QString syncId);
    // The text of content.md, or none when the file does not exist (the folder is created).
    static QCoro::Task<std::optional<QString>> readContent(std::shared_ptr<AppPaths> paths, QString syncId);
    // Replaces content.md with `text`, flushed to disk before it returns.
    static QCoro::Task<> writeContent(std::shared_ptr<AppPaths> paths, QString syncId, QString text);
    // Replaces content.md with `text` only when the file exists (nothing is created); whether it did.
    // An id that names no folder has no copy.
    static QCoro::Task<bool> replaceContentIfPresent(std::shared_ptr<AppPaths> paths, QString syncId, QString text);
};

} // namespace kestrine
