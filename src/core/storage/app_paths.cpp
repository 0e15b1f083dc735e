/*
 * Finds and creates the storage root and the folders below it, moves an older layout into it, and
 * judges names and paths that come from outside. root() resolves the root, then runs the migration
 * on a pool thread and waits for it; ensureBelowRoot() goes through root(), so a folder is handed
 * out after the migration has ended. The migration works by renaming, skips sources that are
 * absent and can therefore run again at each start. The static name and path functions share no
 * state with the rest.
 */
#include "core/storage/app_paths.h"

#include "core/storage/platform_folders.h"
#include "core/text/text_util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace kestrine {

Q_LOGGING_CATEGORY(lcPaths, "kestrine.storage", QtWarningMsg)

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& path)
{
    return fs::path(path.toStdString());
}

// mkpath also succeeds for a folder that already exists, so repeated calls do no harm; a failure
// becomes an exception that names the folder.
void makeDirs(const QString& path)
{
    if (!QDir().mkpath(path)) {
        throw std::runtime_error("cannot create folder " + path.toStdString());
    }
}

// The listing is complete before it is returned, because callers rename entries out of the folder
// while they walk it. Sorting makes the order of the moves, and so the numbers asideName() hands
// out, independent of the file system.
std::vector<fs::path> sortedEntries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// symlink_status looks at the link itself, so a link to a file is not a real file here. With the
// error code passed in, a missing path gives false instead of throwing.
bool isRealFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec));
}

bool isRealDir(const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

// A broken link counts as occupied too, since the link itself holds the name.
bool occupied(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// A free name beside `taken` for a legacy file that met a file of the same name:
// "note.md" → "note-legacy.md", then "note-legacy-2.md", ... Nothing is overwritten or deleted.
fs::path asideName(const fs::path& taken, const std::vector<std::string>& companionSuffixes = {})
{
    const fs::path folder = taken.parent_path();
    const std::string stem = taken.stem().string();
    const std::string ext = taken.extension().string();
    for (int n = 1;; ++n) {
        const std::string candidate = stem + (n == 1 ? "-legacy" : "-legacy-" + std::to_string(n)) + ext;
        const fs::path path = folder / candidate;
        bool free = !occupied(path);
        // A database needs a name whose companions are free as well: a candidate is passed over
        // when its "-wal" name is taken, since moving the write-ahead log there would replace that
        // file.
        for (const auto& suffix : companionSuffixes) {
            free = free && !occupied(folder / (candidate + suffix));
        }
        if (free) {
            return path;
        }
    }
}

// Declared ahead because moveEntry() and mergeInto() call each other to descend into folders
// present on both sides.
void moveEntry(const fs::path& entry, const fs::path& targetFolder);

void mergeInto(const fs::path& source, const fs::path& target)
{
    for (const auto& child : sortedEntries(source)) {
        moveEntry(child, target);
    }
    // Reached only when every child was handled without an exception, so what is deleted here is
    // what moveEntry() leaves behind on purpose, such as links. A failure to delete does not stop
    // the migration.
    std::error_code ignored;
    fs::remove_all(source, ignored);
}

void moveEntry(const fs::path& entry, const fs::path& targetFolder)
{
    const fs::path destination = targetFolder / entry.filename();
    // A file whose name is taken goes to a free name beside it; a folder that meets a folder is
    // merged child by child, so the same rule reaches the files inside.
    if (isRealFile(entry)) {
        fs::rename(entry, occupied(destination) ? asideName(destination) : destination);
    } else if (isRealDir(entry)) {
        if (isRealDir(destination)) {
            mergeInto(entry, destination);
        } else {
            fs::rename(entry, destination);
        }
    }
    // Anything else (a broken link) goes with its legacy folder.
}

// Without a target the whole tree moves in one rename, after its parent is made, since rename
// creates no folders. With a target the two are merged. A source that is gone is no error: that is
// the normal case once the move is done.
void moveDir(const fs::path& source, const fs::path& target)
{
    if (!isRealDir(source)) {
        return;
    }
    if (!occupied(target)) {
        fs::create_directories(target.parent_path());
        fs::rename(source, target);
        return;
    }
    mergeInto(source, target);
}

void moveLegacyBackups(const fs::path& documents, const fs::path& backups)
{
    fs::create_directories(backups);
    // The documents folder also holds the user's own files, so only names of this form are
    // touched: "vellumix-backup-1.json" matches, "my-vellumix-backup-1.json" does not.
    static const QRegularExpression pattern(QStringLiteral("^vellumix-backup-.*\\.json$"));
    for (const auto& entry : sortedEntries(documents)) {
        const QString name = QString::fromStdString(entry.filename().string());
        if (!isRealFile(entry) || !pattern.match(name).hasMatch()) {
            continue;
        }
        const fs::path destination = backups / entry.filename();
        // Unlike moveEntry(), a backup whose name is taken stays where it is instead of getting a
        // new name.
        if (!occupied(destination)) {
            fs::rename(entry, destination);
        }
    }
}

// The database moves with the files SQLite keeps beside it, or committed changes in the
// write-ahead log would be left behind. `declared` is where the database lives now.
void moveLegacyDatabase(const fs::path& documents, const fs::path& declared)
{
    static const std::vector<std::string> companions = { "-wal", "-shm", "-journal" };
    const fs::path legacy = documents / "vellumix.sqlite";
    if (!isRealFile(legacy)) {
        return;
    }
    fs::create_directories(declared.parent_path());
    fs::path destination = declared;
    // A database already at the declared place is kept, and the legacy one lands beside it under a
    // "-legacy" name together with its companions.
    if (occupied(destination)) {
        destination = asideName(destination, companions);
    }
    // The companions go first and the main file last. The main file's presence is what starts this
    // move, so if a rename throws here the next start still finds the legacy database.
    for (const auto& suffix : companions) {
        const fs::path side = documents / ("vellumix.sqlite" + suffix);
        if (isRealFile(side)) {
            fs::rename(side, fs::path(destination.string() + suffix));
        }
    }
    fs::rename(legacy, destination);
}

// Runs on a pool thread, hence the strings by value. Catching the exception lets the future finish
// normally, so root() still returns the root when the migration stopped half-way.
void migrateQuietly(QString documents, QString support, QString root)
{
    try {
        detail::migrateLegacyLayout(documents, support, root);
    } catch (const std::exception& e) {
        // Tried again at the next start; what did move stays moved.
        qCWarning(lcPaths) << "legacy migration stopped:" << e.what();
    }
}

bool isDeviceName(const QString& name)
{
    // Windows reserves these whatever the extension: "nul.zip" names the device too.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList fixed { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
        QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$") };
    if (fixed.contains(stem)) {
        return true;
    }
    // "com1.txt" gives the stem "COM1", four characters with a digit from 1 to 9, and is a device;
    // "COM10" is too long and "COM0" is out of the range.
    return stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
        && stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
}

} // namespace

void detail::migrateLegacyLayout(
    const QString& documentsFolder, const QString& supportFolder, const QString& rootFolder)
{
    const fs::path documents = toPath(documentsFolder);
    const fs::path root = toPath(rootFolder);
    // The older layout's names, and the declared folders they move to.
    static const std::pair<const char*, const StoreName*> folders[] = {
        { "notes", &Stores::notes },
        { "books", &Stores::books },
        { "covers", &Stores::covers },
        { "local_epub", &Stores::epub },
        { "articles", &Stores::articles },
        { "images", &Stores::images },
        { "下载", &Stores::downloads },
    };
    // u8path reads the name as UTF-8, which the non-ASCII entry of the table needs.
    for (const auto& [legacy, current] : folders) {
        moveDir(documents / fs::u8path(legacy), root / toPath(current->name()));
    }
    // Caught on its own so that backups and the database still move when this step fails. The
    // support folder can be on another volume, where a rename is refused.
    try {
        if (!supportFolder.isEmpty()) {
            moveDir(toPath(supportFolder) / "vellumix-assets", root / toPath(Stores::assets.fromRoot()));
        }
    } catch (const std::exception& e) {
        qCWarning(lcPaths) << "legacy assets not moved:" << e.what();
    }
    moveLegacyBackups(documents, root / toPath(Stores::backups.fromRoot()));
    moveLegacyDatabase(documents, root / toPath(Stores::database.fromRoot()));
}

AppPaths::AppPaths(std::shared_ptr<PlatformFolders> folders)
    : _folders(std::move(folders))
{
}

AppPaths::~AppPaths() = default;

QCoro::Task<QString> AppPaths::root()
{
    // Keeps the object alive while the coroutine is suspended. It needs a shared pointer to own
    // the object; shared_from_this throws otherwise.
    const std::shared_ptr<AppPaths> self = shared_from_this();
    if (!_root.isEmpty()) {
        // Taken before the wait: whatever happens to the member meanwhile, the caller gets the root
        // that was found, never an emptied one.
        const QString known = _root;
        if (_migration.isRunning()) {
            QFuture<void> pending = _migration;
            co_await qCoro(pending).waitForFinished();
        }
        co_return known;
    }
    const QString documents = _folders->documents();
    if (documents.isEmpty()) {
        throw std::runtime_error("the documents folder is unknown");
    }
    const QString root = QDir(documents).filePath(QStringLiteral("kestrine"));
    makeDirs(root);
    // Set only after the folder exists, so a failed call is tried afresh by the next one. There is
    // no suspension between this and the start of the migration, so a caller that arrives during
    // the wait finds the root known and waits for the same future.
    _root = root;
    if (!_migrationStarted) {
        _migrationStarted = true;
        const QString support = _folders->support();
        _migration = QtConcurrent::run(&migrateQuietly, documents, support, root);
        // Named, not a temporary inside the co_await: GCC 12 mishandles temporaries there.
        QFuture<void> migration = _migration;
        co_await qCoro(migration).waitForFinished();
    }
    co_return root;
}

QCoro::Task<QString> AppPaths::ensureBelowRoot(QString relative)
{
    // An empty path would resolve to the root itself. ensure() passes one for a store that does
    // not belong to the storage root.
    if (relative.isEmpty()) {
        throw std::invalid_argument("a part of a store's name is not one plain name");
    }
    const std::shared_ptr<AppPaths> self = shared_from_this();
    auto resolving = root();
    const QString base = co_await std::move(resolving);
    const QString folder = QDir(base).filePath(relative);
    makeDirs(folder);
    co_return folder;
}

bool AppPaths::isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\')
            || c == QLatin1Char(':')) {
            return false;
        }
    }
    // Windows drops a trailing dot or space, and reads device names whatever their extension.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) {
        return false;
    }
    return !isDeviceName(name);
}

// The digits are lower-case hex, four bits each; asking for more than 64 still gives 64.
QString AppPaths::digestName(const QString& name, int digits)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(digits));
}

QString AppPaths::toSafeName(const QString& name)
{
    const auto replaced = [](QChar c) {
        switch (c.unicode()) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            // Control characters cannot appear in a Windows name and would cut a path at a NUL.
            return c.unicode() < 0x20 || c.unicode() == 0x7f || text::isWhitespace(c);
        }
    };
    QString safe;
    safe.reserve(name.size());
    // A run yields one "_": "a: b" becomes "a_b". An underscore already in the name is not part of
    // a run, so "a_/b" becomes "a__b".
    bool inRun = false;
    for (const QChar c : name) {
        if (replaced(c)) {
            if (!inRun) {
                safe += QLatin1Char('_');
            }
            inRun = true;
        } else {
            safe += c;
            inRun = false;
        }
    }
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..")) {
        return QStringLiteral("_");
    }
    return safe;
}

QString AppPaths::safeJoin(const QString& folder, const QString& relative)
{
    // A backslash is refused outright because Windows reads it as a separator, which the split at
    // "/" below would not see.
    if (relative.isEmpty() || relative.contains(QChar(0)) || relative.contains(QLatin1Char('\\'))
        || QDir::isAbsolutePath(relative)) {
        return {};
    }
    // Empty parts are dropped, so "a//b/" joins as "a/b". The check is on the text alone and
    // follows no links; isInsideFolder() does that.
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("..") || part == QLatin1String(".")) {
            return {};
        }
    }
    if (parts.isEmpty()) {
        return {};
    }
    return QDir(folder).filePath(parts.join(QLatin1Char('/')));
}

bool AppPaths::isInsideFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty() || path.contains(QChar(0))) {
        return false;
    }
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalPath.isEmpty()) {
        return false;
    }
    // The closing slash keeps a sibling out: "/data/notes2" does not start with "/data/notes/". A
    // root folder already ends in one.
    const QString prefix
        = canonicalFolder.endsWith(QLatin1Char('/')) ? canonicalFolder : canonicalFolder + QLatin1Char('/');
    // The folder itself is not inside: "/data/notes" is shorter than the prefix "/data/notes/".
    return canonicalPath.size() > prefix.size() && canonicalPath.startsWith(prefix);
}

} // namespace kestrine
