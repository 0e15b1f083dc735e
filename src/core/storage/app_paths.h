#pragma once

#include "core/storage/stores.h"

#include <QFuture>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class PlatformFolders;

// The storage root "kestrine" in the user's documents folder and its fixed sub-folders. Every file
// the application keeps lives below it; no other code builds these paths. The first resolution also
// moves an older layout (folders directly in the documents folder) into the root. The run has one,
// appPathsProvider (core/storage/storage_providers.h); tests make a fresh one over their folders.
class AppPaths final : public std::enable_shared_from_this<AppPaths> {
public:
    explicit AppPaths(std::shared_ptr<PlatformFolders> folders);
    ~AppPaths();
    AppPaths(const AppPaths&) = delete;
    AppPaths& operator=(const AppPaths&) = delete;

    const PlatformFolders& folders() const { return *_folders; }

    // Held by a shared pointer while they run.
    QCoro::Task<QString> root();
    // A declared folder below the root (stores.h), its parts given (an account's owner first),
    // created with missing parents on every call. Fails for a part that is not one plain name.
    template <StoreScope Scope, class... Parts, class... Arguments>
    QCoro::Task<QString> ensure(const FolderStore<Scope, Parts...>& folder, Arguments... arguments)
    {
        return ensureBelowRoot(folder.root() == StoreRoot::storage ? folder.fromRoot(arguments...) : QString());
    }

    QCoro::Task<QString> notes() { return ensure(Stores::notes); }
    QCoro::Task<QString> images() { return ensure(Stores::images); }
    QCoro::Task<QString> assets() { return ensure(Stores::assets); }
    QCoro::Task<QString> epub() { return ensure(Stores::epub); }
    QCoro::Task<QString> articles() { return ensure(Stores::articles); }
    QCoro::Task<QString> backups() { return ensure(Stores::backups); }
    QCoro::Task<QString> covers() { return ensure(Stores::covers); }
    QCoro::Task<QString> books() { return ensure(Stores::books); }
    QCoro::Task<QString> downloads() { return ensure(Stores::downloads); }
    QCoro::Task<QString> db() { return ensure(Stores::databaseFolder); }
    // Texts the program could not write before it ended, kept apart from the files they belong to.
    QCoro::Task<QString> recovery() { return ensure(Stores::recovery); }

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
    // The hex SHA-256 of the name's UTF-8, its first `digits` digits (all 64 by default): an entry
    // name for an id that its safe form cannot name alone (too long, or alike to another once safe).
    // Stored files are found by it, so it never changes.
    static QString digestName(const QString& name, int digits = 64);
    // `folder`/`relative` when `relative` cannot leave `folder` (no "..", no absolute path), else empty.
    static QString safeJoin(const QString& folder, const QString& relative);
    // Whether `path` names an existing entry strictly inside `folder` once both are resolved to
    // their canonical form (links followed, "." and ".." removed). A path stored in a row, or one
    // that came from the service, is read or deleted only after this says yes for the folder it
    // belongs in. False when either does not exist. Blocks for the look-ups: call it off the UI
    // thread in bulk.
    static bool isInsideFolder(const QString& path, const QString& folder);

private:
    // `relative` (a declared folder's path from the root) under the root, made. (Taken by value: a
    // coroutine must not hold a reference to its caller's temporary across a suspension.)
    QCoro::Task<QString> ensureBelowRoot(QString relative);

    std::shared_ptr<PlatformFolders> _folders;
    QString _root;
    bool _migrationStarted = false;
    // The move of an older layout; every caller of root() waits for it, not only the first.
    QFuture<void> _migration;
};

namespace detail {
// The legacy move itself, synchronous; failures of the plain steps throw and end the run.
void migrateLegacyLayout(const QString& documents, const QString& support, const QString& root);
} // namespace detail

} // namespace kestrine
