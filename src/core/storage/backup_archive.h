#pragma once

#include "core/storage/stores.h"
#include "core/storage/volume_space.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace kestrine {

// The ZIP archive of a whole storage root, and its way back. Every function here blocks on the
// file system: call it on the thread pool. Failures throw a FileSystemError or an ArgumentError
// with the sentence to show.
namespace backuparchive {

// The entry of the database in an archive; the live file and its companions are never walked.
inline const QString kDatabaseEntry = Stores::database.fromRoot();
// The top-level folder a restore keeps and a backup leaves out. Deeper down it is an ordinary
// name (a note may be called "backups").
inline const QString kBackupsName = Stores::backups.fromRoot();
// Entry names are relative, "/"-separated and free of "\" and control characters, so that restore
// (and any other tool) can take them as paths. A file whose name holds such a character (legal on
// this platform) goes in under its name with those characters and "%" written as "%XX" (two hex
// digits), and its entry carries this comment. Restore decodes only the entries so marked: the
// plain names of every archive, earlier ones included, come back as they stand, and an escaped
// name never equals a plain one (a plain name holds no "%").
inline const QByteArray kEscapedNameMark = QByteArrayLiteral("kestrine:escaped-name");
// Caps of a restore, by declared bytes: a library of notes, books and pictures fits well below
// them. An entry that inflates past what it declares is damaged, so what a restore writes is what
// its archive declares, and that is checked before anything is written: against these caps, against
// the archive's own size (kMaxInflation) and against the room of the volume (kKeptFreeBytes).
inline constexpr qint64 kMaxEntryBytes = 2LL * 1024 * 1024 * 1024;
inline constexpr qint64 kMaxTotalBytes = 16LL * 1024 * 1024 * 1024;
// The files and folders a restore may make, together. A library holds a file for each note, a
// folder and its files for each note with attachments, and a folder of chapters and pictures for
// each book (some hundreds for a long one): 20 000 notes and 300 books of 400 files come to about
// 160 000. Each costs the volume an inode and a block at the least, and the work of checking it.
inline constexpr qint64 kMaxEntries = 200000;
// How deep and how long an entry's path may be: a library's deepest is four levels
// (notes/attachments/<note>/<file>), its names at most 255 bytes each. A deeper path makes a
// folder for each level, and a longer one passes what the system takes as a path.
inline constexpr qsizetype kMaxEntryDepth = 32;
inline constexpr qsizetype kMaxEntryNameBytes = 1024;
// What a restore may write for each byte of its archive, beyond an allowance that any archive has.
// A library packs to a half or a third of its size (pictures and books hardly, notes two to four
// times, a fresh database of 170 KB some forty-five times, within the allowance); deflate packs a
// run of one byte a thousand times, so a crafted archive of 16 MB could ask for 16 GiB.
inline constexpr qint64 kMaxInflation = 100;
inline constexpr qint64 kInflationAllowance = 16LL * 1024 * 1024;
// What a restore leaves free on the volume at the least, beyond what it writes: the database and the
// notes written after it need room, and a full disk fails every program of the machine. What it
// writes is counted as the volume allocates it: each file its size in whole blocks, each folder
// (those the archive names and those its paths pass through) a block for every block of its
// entries' names, and each file and folder an inode.
inline constexpr qint64 kKeptFreeBytes = 64LL * 1024 * 1024;
// The inodes a restore leaves free, on a volume that has a fixed number: what 64 MiB of files take
// at the common one inode for every 16 KiB.
inline constexpr qint64 kKeptFreeInodes = 4096;

// Files done of files total; called on the working thread.
using Progress = std::function<void(int done, int total)>;
// How a restore extracts its archive.
struct ExtractOptions {
    // The newest schema version of a database it takes.
    int maxSchemaVersion = 0;
    Progress progress {};
    VolumeSpace volume = systemVolumeFigures;
    // Once set (from any thread), the extraction ends within the piece it is writing, with a
    // StateError whose text is kRestoreStopped.
    const std::atomic<bool>* stop = nullptr;
};

// The sentence of a stopped restore.
inline const QString kRestoreStopped = QStringLiteral("恢复已停止，本地数据未改动");

// Writes the archive of `root` to `archivePath`: every file below the root (links and other
// special entries skipped) except those in the top-level "backups" folder, the database's live
// files in "db" and `archivePath` itself, under its relative path with "/" separators (escaped where
// it must be, see kEscapedNameMark), deflated, with its modification time and mode.
// `databaseSnapshot`, when given, goes in as "db/vellumix.sqlite".
void writeArchive(
    const QString& root, const QString& archivePath, const QString& databaseSnapshot, const Progress& progress = {});

// Whether an entry name stays inside the folder it is extracted to: relative, "/" separators only,
// no empty, "." or ".." segment, no drive name, no control character.
bool isSafeEntryName(const QString& name);

// The entry name of a file at `relative` (a "/"-separated path below the root), and whether it was
// escaped (its entry then carries kEscapedNameMark).
QString entryNameOf(const QString& relative, bool* escaped);
// The relative path an entry name stands for, or none when it could leave the extraction folder.
// An escaped name is decoded first; it may then hold "\" and control characters, but no NUL, no
// "/" other than its separators, and the same rules on its segments as a plain name.
std::optional<QString> entryPathOf(const QString& name, bool escaped);

// Extracts the archive into `staging` (an empty folder), streaming each entry to disk. Every name
// and declared size is checked before anything is written (the bounds above, and the free blocks and
// inodes of the staging folder's volume); an entry that inflates past its declared size fails as
// damaged. The
// archive must hold the database, which must open as a database of a known schema version (1 to
// `maxSchemaVersion`). Entries under a top-level "backups" are skipped: a restore keeps the local
// one. What was written stays in `staging` for the caller to remove.
void extractArchive(const QString& archivePath, const QString& staging, const ExtractOptions& options);

// Whether `path` opens as a SQLite database whose schema version is 1 to `maxSchemaVersion` and
// passes a quick check; `stop`, once set, ends the check (as not known).
bool isKnownDatabase(const QString& path, int maxSchemaVersion, const std::atomic<bool>* stop = nullptr);

// Replaces every entry of `root` except "backups" (and `staging` and `aside` themselves) by the
// entries of `staging`. The old entries move aside into `aside` (in the root) first and are deleted only once
// the new ones are in place; a failure before that moves them back. `staging` is removed after.
void swapRoot(const QString& root, const QString& staging, const QString& aside);

} // namespace backuparchive

} // namespace kestrine
