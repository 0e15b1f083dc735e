#include "features/notes/presentation/library/note_lock_work.h"

#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/account_guard.h"
#include "core/text/text_util.h"
#include "features/notes/data/notes_library_store.h"
#include "features/notes/domain/note_edit_operations.h"
#include "features/notes/domain/note_hooks.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/editor/note_editor_saving.h"
#include "features/notes/presentation/editor/note_password_dialog.h"

#include <QLoggingCategory>

#include <memory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcNoteLock, "kestrine.notes.lock", QtWarningMsg)

const QString kLockEmpty = QStringLiteral("文章内容为空");
const QString kLockFailed = QStringLiteral("加密失败：");
const QString kUnlockFailed = QStringLiteral("解密失败：");
const QString kUnlockEmptyResult = QStringLiteral("密文为空");
const QString kLockMarkerLine = QStringLiteral("正文第一行与加密标记相同，请先修改这一行再加密");

enum class NoteLockKind { Lock, Unlock };

// What the writer wrote, shared with the caller (the writer runs inside the editor's rule).
struct NoteLockOutcome {
    QString written;
};

QCoro::Task<QString> noteLockReadText(QPointer<ProviderContainer> container, QString noteId)
{
    auto loading = container->future(localNoteFileStoreInitProvider);
    const LocalNoteFileStore store = co_await std::move(loading);
    auto reading = store.read(noteId);
    const std::optional<QString> text = co_await std::move(reading);
    if (!text || text->isEmpty()) {
        throw StateError(kLockEmpty);
    }
    co_return *text;
}

QCoro::Task<> noteLockWrite(QPointer<ProviderContainer> container, QString noteId, QString password, NoteLockKind kind,
    std::shared_ptr<NoteLockOutcome> outcome)
{
    if (!container) {
        co_return;
    }
    // The gate runs this inside the restore pause and the note's lane.
    auto reading = noteLockReadText(container, noteId);
    QString text = co_await std::move(reading);
    if (!container) {
        co_return;
    }
    const QString prefix = kind == NoteLockKind::Lock ? kLockFailed : kUnlockFailed;
    const std::shared_ptr<NoteWriteGate> gate = container->read(noteWriteGateProvider);
    // A text the gate keeps for the plain note (a save that failed, or one still on its way) goes
    // into the note before the lock: kept beside a locked note it could only be kept in clear.
    std::optional<NoteWriteGate::Kept> kept;
    if (kind == NoteLockKind::Lock && !NoteCrypto::isEncrypted(text)) {
        kept = gate->kept(noteId);
        if (kept) {
            text = noteMergeTexts(kept->text.base, kept->text.text, text);
        }
    }
    try {
        QString result;
        if (kind == NoteLockKind::Lock) {
            if (NoteCrypto::isEncrypted(text) && !NoteCrypto::isEnvelope(text)) {
                throw StateError(kLockMarkerLine);
            }
            const std::shared_ptr<NoteCrypto> crypto = container->read(noteCryptoProvider);
            auto encrypting = crypto->encrypt(text, password);
            result = co_await std::move(encrypting);
            if (NoteCrypto::isEnvelope(result) && result != text) {
                // The open editor of the note keeps showing it and saves it under this key.
                const QByteArray salt = NoteCrypto::extractSalt(result);
                auto deriving = crypto->deriveKey(password, salt);
                QByteArray key = co_await std::move(deriving);
                if (container) {
                    container->read(noteWriteGateProvider)->handOverKey(noteId, NoteKey { std::move(key), salt });
                }
            }
        } else {
            auto decrypting = decryptNoteTrying(container, text, password);
            result = co_await std::move(decrypting);
            if (result.isEmpty()) {
                throw StateError(kUnlockEmptyResult);
            }
        }
        if (!container) {
            co_return;
        }
        auto loading = container->future(localNoteFileStoreInitProvider);
        const LocalNoteFileStore store = co_await std::move(loading);
        auto saving = store.save(noteId, result);
        co_await std::move(saving);
        outcome->written = result;
        if (kept) {
            gate->dropKept(noteId, kept->serial);
        }
    } catch (...) {
        throw StateError(prefix + notePasswordFailureText(std::current_exception()));
    }
}

// The article content store keeps what was last pushed; a copy of the note's former text must not
// outlive the lock (backups carry the folder). Whether a copy was replaced.
QCoro::Task<bool> noteLockReplaceCopy(QPointer<ProviderContainer> container, QString noteId, QString written)
{
    try {
        const NotesLibraryStore store(container->read(appDatabaseProvider));
        auto looking = store.firstRowOfNote(noteId);
        const std::optional<Article> row = co_await std::move(looking);
        if (!container || !row || !row->syncId) {
            co_return false;
        }
        auto replacing = noteHooks().replaceArticleContentIfPresent(*container, *row->syncId, written);
        co_return co_await std::move(replacing);
    } catch (...) {
        qCDebug(lcNoteLock) << "content copy not replaced";
    }
    co_return false;
}

QCoro::Task<> noteLockRun(
    QPointer<ProviderContainer> container, AccountGuard typedBy, QString noteId, QString password, NoteLockKind kind)
{
    // The lock is a change of the learner who gave the password, whoever is signed in at its end.
    auto outcome = std::make_shared<NoteLockOutcome>();
    auto writer = [container, noteId, password, kind, outcome]() -> QCoro::Task<> {
        return noteLockWrite(container, noteId, password, kind, outcome);
    };
    auto writing = writeNoteFromOutside(container, noteId, writer);
    co_await std::move(writing);
    if (!container) {
        co_return;
    }
    container->notifier(notesRefreshCounter).bump();
    auto replacing = noteLockReplaceCopy(container, noteId, outcome->written);
    const bool replaced = co_await std::move(replacing);
    // The container may have gone while the copy was replaced (the program ended): nothing follows.
    if (!container) {
        co_return;
    }
    // The service's copy follows at once, for the note's account; started here, not awaited by the
    // dialog. The push writes the content copy only when none was just replaced.
    pushNoteToService(container, noteId, replaced ? std::nullopt : std::optional<QString>(outcome->written), typedBy);
}

} // namespace

QCoro::Task<QString> decryptNoteTrying(QPointer<ProviderContainer> container, QString text, QString password)
{
    const std::shared_ptr<NoteCrypto> crypto = container->read(noteCryptoProvider);
    const QString trimmed = text::trim(password);
    std::exception_ptr first;
    try {
        auto decrypting = crypto->decrypt(text, password);
        co_return co_await std::move(decrypting);
    } catch (...) {
        first = std::current_exception();
    }
    if (trimmed == password) {
        std::rethrow_exception(first);
    }
    auto retrying = crypto->decrypt(text, trimmed);
    co_return co_await std::move(retrying);
}

QCoro::Task<> lockNoteWithPassword(
    QPointer<ProviderContainer> container, AccountGuard typedBy, QString noteId, QString password)
{
    return noteLockRun(
        std::move(container), std::move(typedBy), std::move(noteId), std::move(password), NoteLockKind::Lock);
}

QCoro::Task<> unlockNoteWithPassword(
    QPointer<ProviderContainer> container, AccountGuard typedBy, QString noteId, QString password)
{
    return noteLockRun(
        std::move(container), std::move(typedBy), std::move(noteId), std::move(password), NoteLockKind::Unlock);
}

} // namespace kestrine
