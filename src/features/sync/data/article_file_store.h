#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class AppPaths;

// The article content store: a copy of each pushed article's markdown in
// "<storage root>/articles/<sync id>/content.md", UTF-8. The sync id names one folder: an id that is
// empty, "." or "..", or holds "/" or "\", names none (reading gives no content, writing fails with
// an ArgumentError); any other id is stored under its safe-name form, so no id from the service can
// reach outside the articles folder of `paths`. The file work runs off the calling thread.
class ArticleFileStore final {
public:
    ArticleFileStore() = delete;

    // Whether the sync id names a folder of the store.
    static bool namesFolder(const QString& syncId);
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
