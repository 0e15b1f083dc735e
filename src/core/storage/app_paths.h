#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

// The storage root "kestrine" in the user's documents folder and its fixed sub-folders. Every file
// the application keeps lives below it; no other code builds these paths. The first resolution in a
// process also moves an older layout (folders directly in the documents folder) into the root.
class AppPaths final {
public:
    AppPaths() = delete;

    static QCoro::Task<QString> root();
    // `name` under the root, created with missing parents on every call. (Taken by value: a coroutine
    // must not hold a reference to its caller's temporary across a suspension.)
    static QCoro::Task<QString> ensure(QString name);

    static QCoro::Task<QString> notes() { return ensure(QStringLiteral("notes")); }
    static QCoro::Task<QString> images() { return ensure(QStringLiteral("images")); }
    static QCoro::Task<QString> assets() { return ensure(QStringLiteral("assets")); }
    static QCoro::Task<QString> epub() { return ensure(QStringLiteral("epub")); }
    static QCoro::Task<QString> articles() { return ensure(QStringLiteral("articles")); }
    static QCoro::Task<QString> backups() { return ensure(QStringLiteral("backups")); }
    static QCoro::Task<QString> covers() { return ensure(QStringLiteral("covers")); }
    static QCoro::Task<QString> books() { return ensure(QStringLiteral("books")); }
    static QCoro::Task<QString> downloads() { return ensure(QStringLiteral("downloads")); }
    static QCoro::Task<QString> db() { return ensure(QStringLiteral("db")); }

    // A name that came from outside (a note id, an asset key, an archive entry, a download): true
    // when it is one plain file name on every platform we ship to, so joining it to a folder stays
    // inside that folder: not empty, "." or "..", no separator, drive colon or control character, no
    // trailing dot or space, and no Windows device name such as "CON" or "com1.txt".
    static bool isSafeName(const QString& name);
    // The entry name under which a name from outside is stored (note ids and attachment names):
    // every run of separators, characters Windows refuses in names (: * ? " < > |), control
    // characters and ECMAScript whitespace becomes one "_", and a result that is empty, "." or ".."
    // becomes "_". Everything else, case and dots included, stays. The result always designates
    // one entry directly inside its folder, and the form of a safe name is that name.
    static QString toSafeName(const QString& name);
    // `folder`/`relative` when `relative` cannot leave `folder` (no "..", no absolute path), else empty.
    static QString safeJoin(const QString& folder, const QString& relative);
    // Whether `path` names an existing entry strictly inside `folder` once both are resolved to
    // their canonical form (links followed, "." and ".." removed). A path stored in a row, or one
    // that came from the service, is read or deleted only after this says yes for the folder it
    // belongs in. False when either does not exist. Blocks for the look-ups: call it off the UI
    // thread in bulk.
    static bool isInsideFolder(const QString& path, const QString& folder);

    // Forgets the resolved root and the migration mark, for tests that switch the platform folders.
    static void resetForTesting();
};

namespace detail {
// The legacy move itself, synchronous; failures of the plain steps throw and end the run.
void migrateLegacyLayout(const QString& documents, const QString& support, const QString& root);
} // namespace detail

} // namespace kestrine
