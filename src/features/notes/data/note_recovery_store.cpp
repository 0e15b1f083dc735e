/*
 * Keeps the text an editor could not write as one JSON file per note in the recovery folder.
 * writeNow() does its work on the calling thread, while read() and remove() touch the disk on a
 * worker. All three find the file through pathOf(), so its naming must not change, or files
 * written earlier are no longer found. An empty path makes writing fail, reading find nothing and
 * removing do nothing.
 */
#include "features/notes/data/note_recovery_store.h"

#include "core/async/run_on_worker.h"
#include "core/errors/app_failure.h"
#include "core/errors/file_system_error.h"
#include "core/json/json.h"
#include "core/storage/app_paths.h"
#include "core/storage/durable_file.h"

#include <QFile>
#include <QFileInfo>

namespace kestrine {

namespace {

const QString kRecoveryDamaged = QStringLiteral("恢复文件已损坏，无法读取");
// The longest file name the file systems take, in bytes.
constexpr qsizetype kRecoveryMaxNameBytes = 255;

// Valid JSON of another shape, such as a list, is refused as damaged too.
NoteRecoveredText recoveryParse(const QByteArray& bytes)
{
    const Json value = json::parse(bytes);
    if (!value.is_object()) {
        throw FormatError(kRecoveryDamaged);
    }
    NoteRecoveredText recovered;
    recovered.noteId = json::readString(value, "noteId");
    recovered.text = json::readString(value, "text");
    recovered.base = json::readString(value, "base");
    recovered.encrypted = json::readBool(value, "encrypted");
    return recovered;
}

} // namespace

QCoro::Task<NoteRecoveryStore> NoteRecoveryStore::create(std::shared_ptr<AppPaths> paths)
{
    auto resolving = paths->recovery();
    co_return NoteRecoveryStore(co_await std::move(resolving));
}

QString NoteRecoveryStore::pathOf(const QString& noteId) const
{
    const QString named = Stores::recoveredText.in(_folder, AppPaths::toSafeName(noteId));
    // The limit counts UTF-8 bytes, not characters: a safe name of 90 three-byte characters takes
    // 270 bytes, 275 with ".json", and goes to the digest. An empty path measures 0 and is
    // returned for the callers to test.
    if (QFileInfo(named).fileName().toUtf8().size() <= kRecoveryMaxNameBytes) {
        return named;
    }
    // ".json" is longer than the notes' ".md": an id whose note file name just fits is named by its
    // digest instead (the file carries the id all the same).
    return Stores::recoveredText.in(_folder, AppPaths::digestName(noteId));
}

void NoteRecoveryStore::writeNow(const NoteRecoveredText& recovered) const
{
    const QString path = pathOf(recovered.noteId);
    if (path.isEmpty()) {
        throw FileSystemError(QStringLiteral("恢复文件名无效"), recovered.noteId);
    }
    Json value = Json::object();
    value["noteId"] = json::str(recovered.noteId);
    value["encrypted"] = recovered.encrypted;
    value["text"] = json::str(recovered.text);
    value["base"] = json::str(recovered.base);
    makeFolder(_folder);
    writeFileDurably(path, json::dump(value));
}

QCoro::Task<std::optional<NoteRecoveredText>> NoteRecoveryStore::read(QString noteId) const
{
    const QString path = pathOf(noteId);
    auto reading = runOnWorker([path]() -> std::optional<QByteArray> {
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            return std::nullopt;
        }
        // Checked before the read, so an oversized file is never loaded into memory; one of
        // exactly kMaxFileBytes still passes.
        if (QFileInfo(path).size() > kMaxFileBytes) {
            throw FormatError(QStringLiteral("恢复文件过大，未读取"));
        }
        return readFileIfPresent(path);
    });
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!bytes) {
        co_return std::nullopt;
    }
    NoteRecoveredText recovered = recoveryParse(*bytes);
    if (recovered.noteId != noteId) {
        // Another id with the same safe form: not this note's text.
        co_return std::nullopt;
    }
    co_return recovered;
}

QCoro::Task<> NoteRecoveryStore::remove(QString noteId) const
{
    const QString path = pathOf(noteId);
    auto removing = runOnWorker([path] {
        // A file that is not there counts as removed; only one that exists and cannot be deleted
        // is an error.
        if (!path.isEmpty() && QFileInfo(path).isFile() && !QFile::remove(path)) {
            throw FileSystemError(QStringLiteral("恢复文件未能删除"), path);
        }
    });
    co_await std::move(removing);
}

} // namespace kestrine
