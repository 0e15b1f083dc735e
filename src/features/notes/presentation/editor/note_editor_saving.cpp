#include "features/notes/presentation/editor/note_editor_saving.h"

#include "core/errors/error_text.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "core/storage/restore_pause.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/domain/note_edit_operations.h"
#include "features/notes/domain/note_hooks.h"
#include "features/notes/domain/note_markdown_dialect.h"
#include "features/notes/notes_providers.h"

#include <QLoggingCategory>
#include <QScopeGuard>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcNoteSaving, "kestrine.notes.editor", QtWarningMsg)

const QString kNoteSavingSuffix = QStringLiteral(".md");
const QString kNoteSavingFailed = QStringLiteral("笔记文件未能写入，修改已保留，将在下次保存时重试");
const QString kNoteSavingLockedElsewhere = QStringLiteral("笔记已在别处加密，修改已保留，解锁后合并");

Expr noteSavingRowOf(const QString& noteId)
{
    return ArticlesTable::fileName == noteId + kNoteSavingSuffix;
}

QCoro::Task<std::optional<Article>> noteSavingLookup(std::shared_ptr<AppDatabase> db, QString noteId)
{
    auto selecting = db->selectFirst<ArticlesTable>({ .where = noteSavingRowOf(noteId) });
    co_return co_await std::move(selecting);
}

// Gives a signed-in learner's note its row when it has none, in the folder the editor opened it
// in. A row that exists keeps its folder: the learner put the note there (a drag, the menu), and the
// folder selected in the library says nothing about where the note belongs.
QCoro::Task<> noteSavingEnsureRow(QPointer<ProviderContainer> container, NoteSaveRequest request, QString written)
{
    try {
        const std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
        const QDateTime now = container->read(clockProvider)->now();
        auto looking = noteSavingLookup(db, request.noteId);
        const std::optional<Article> row = co_await std::move(looking);
        if (!container) {
            co_return;
        }
        if (!row) {
            // The account the text was typed for, whoever holds the session when the save lands.
            const std::optional<QString> userId = request.typedBy.userIdColumn();
            auto inserting = db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
                { .userId = userId,
                    .title = std::optional<QString>(noteTitleOf(written, request.noteId)),
                    .fileName = std::optional<QString>(request.noteId + kNoteSavingSuffix),
                    .status = QStringLiteral("DRAFT"),
                    .createdTime = now,
                    .folderId = request.folderId,
                    .syncId = std::optional<QString>(request.noteId) }));
            co_await std::move(inserting);
        }
    } catch (...) {
        qCDebug(lcNoteSaving) << "row upkeep failed";
    }
}

QCoro::Task<> noteSavingTouch(QPointer<ProviderContainer> container, QString noteId)
{
    try {
        const std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
        const QDateTime now = container->read(clockProvider)->now();
        auto updating
            = db->update(ArticlesCompanion { .updatedTime = std::optional<QDateTime>(now) }, noteSavingRowOf(noteId));
        co_await std::move(updating);
    } catch (...) {
        qCDebug(lcNoteSaving) << "update time not written";
    }
}

} // namespace

QString noteSaveText(const QString& text, const std::optional<NoteEditorKey>& encryption)
{
    return encryption ? NoteCrypto::encryptWithKey(text, encryption->key, encryption->salt) : text;
}

QCoro::Task<NoteSaveOutcome> writeNoteSave(QPointer<ProviderContainer> container, NoteSaveRequest request)
{
    // A handed-over text settles here on every way out that does not settle it otherwise (it stays
    // kept), never only once the last copy of the request goes: a reopened note waits for it.
    const std::shared_ptr<NoteWriteGate::HandOver> handedOver = std::move(request.handedOver);
    const auto settleHandedOver = qScopeGuard([&handedOver] {
        if (handedOver) {
            handedOver->keep();
        }
    });
    if (!container) {
        co_return NoteSaveOutcome {};
    }
    auto entering = container->read(restorePauseProvider)->enter();
    RestorePause::Pass pass = co_await std::move(entering);
    if (!container) {
        co_return NoteSaveOutcome {};
    }
    const std::shared_ptr<NoteWriteGate> gate = container->read(noteWriteGateProvider);
    auto acquiring = gate->acquire(request.noteId, pass);
    KeyedAsyncLock::Guard lane = co_await std::move(acquiring);
    if (!container) {
        co_return NoteSaveOutcome {};
    }
    if (handedOver && !handedOver->isKept()) {
        // Taken up first by the editor that opened the note again, a lock that merged it in, or gone
        // with the note: whoever took it writes it.
        co_return NoteSaveOutcome { NoteSaveOutcome::Kind::Taken, QString(), QString() };
    }
    const bool revised = gate->revision(request.noteId) != request.revision;
    if (revised && !handedOver) {
        // Written over from outside since the editor loaded it: this text must not come back (the
        // open editor merges what it holds into the new file).
        co_return NoteSaveOutcome {};
    }
    QString written;
    try {
        auto loading = container->future(localNoteFileStoreInitProvider);
        const LocalNoteFileStore store = co_await std::move(loading);
        QString text = request.text;
        std::optional<NoteEditorKey> encryption = request.encryption;
        if (revised) {
            // Nobody shows the note any more to merge it: the text left behind merges with the write
            // that came first, as the open editor would, against the text the file held when it was
            // left (the base the gate keeps for it, moved on by the visit's saves that landed since).
            auto reading = store.read(request.noteId);
            const std::optional<QString> current = co_await std::move(reading);
            const std::optional<NoteUnsavedText> kept = handedOver->keptText();
            if (!kept) {
                co_return NoteSaveOutcome { NoteSaveOutcome::Kind::Taken, QString(), QString() };
            }
            if (current && NoteCrypto::isEncrypted(*current)) {
                const std::optional<QString> opened = encryption && NoteCrypto::isEnvelope(*current)
                        && NoteCrypto::extractSalt(*current) == encryption->salt
                    ? NoteCrypto::decryptWithKey(*current, encryption->key)
                    : std::nullopt;
                if (!opened) {
                    // Locked under a key this text was not written with: it waits with the gate until
                    // the note is unlocked in an editor, and fails as a save does so the learner hears
                    // of it (and the close asks about it).
                    handedOver->failed(kNoteSavingLockedElsewhere);
                    co_return NoteSaveOutcome { NoteSaveOutcome::Kind::Failed, QString(), kNoteSavingLockedElsewhere };
                }
                text = noteMergeTexts(kept->base, request.text, *opened);
            } else {
                // The note is plain now (or was unlocked for good): so is what is written.
                encryption.reset();
                text = current ? noteMergeTexts(kept->base, request.text, *current) : request.text;
            }
        }
        written = noteSaveText(text, encryption);
        auto saving = store.save(request.noteId, written);
        co_await std::move(saving);
    } catch (...) {
        qCWarning(lcNoteSaving).noquote() << "note file not written:" << errorText(std::current_exception());
        if (handedOver) {
            handedOver->failed(kNoteSavingFailed);
        }
        co_return NoteSaveOutcome { NoteSaveOutcome::Kind::Failed, QString(), kNoteSavingFailed };
    }
    // In the same turn as the write ends, under the lane: a load never sees the file without it
    // while the gate no longer holds it, and a writer after this one merges a text the visit left
    // against what the file now holds.
    if (handedOver) {
        handedOver->written();
    } else {
        gate->advanceKeptBase(request.noteId, request.visit, request.text);
    }
    lane.release();
    const NoteSaveOutcome outcome { NoteSaveOutcome::Kind::Written, written, QString() };
    if (!container) {
        co_return outcome;
    }
    if (request.typedBy.usesService()) {
        auto upkeep = noteSavingEnsureRow(container, request, written);
        co_await std::move(upkeep);
    }
    if (container) {
        auto touching = noteSavingTouch(container, request.noteId);
        co_await std::move(touching);
    }
    co_return outcome;
}

QCoro::Task<> pushNoteToService(
    QPointer<ProviderContainer> container, QString noteId, std::optional<QString> content, AccountGuard typedBy)
{
    if (!container) {
        co_return;
    }
    try {
        const std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
        auto looking = noteSavingLookup(db, noteId);
        const std::optional<Article> row = co_await std::move(looking);
        if (!row || !container) {
            co_return;
        }
        // The change belongs to the note's account, not to whoever is signed in now: it waits,
        // queued for that account, until its next run.
        const std::optional<AccountGuard> account = typedBy.ofChange(row->userId);
        if (!account) {
            co_return;
        }
        auto binding = noteHooks().ensureAncestorFoldersBound(*container, row->folderId, *account);
        co_await std::move(binding);
        if (!container) {
            co_return;
        }
        auto enqueueing = noteHooks().enqueueArticleChange(
            *container, row->id, row->syncId ? QStringLiteral("update") : QStringLiteral("add"), *account);
        co_await std::move(enqueueing);
        auto reading = db->selectFirst<ArticlesTable>({ .where = ArticlesTable::id == row->id });
        const std::optional<Article> bound = co_await std::move(reading);
        if (bound && bound->syncId && content && container) {
            // The copy follows the file as it is now: a lock or unlock since the save replaced it.
            auto loading = container->future(localNoteFileStoreInitProvider);
            const LocalNoteFileStore store = co_await std::move(loading);
            auto readingFile = store.read(noteId);
            const std::optional<QString> current = co_await std::move(readingFile);
            if (!container) {
                co_return;
            }
            auto writing = noteHooks().writeArticleContent(*container, *bound->syncId, current.value_or(*content));
            co_await std::move(writing);
        }
        // Runs now only for the account that holds the session; else at that account's next run.
        if (!container || !account->holds()) {
            co_return;
        }
        auto flushing = noteHooks().flushPendingSyncs(*container);
        co_await std::move(flushing);
    } catch (...) {
        qCDebug(lcNoteSaving) << "push failed";
    }
}

QCoro::Task<> writeNoteFromOutside(
    QPointer<ProviderContainer> container, QString noteId, std::function<QCoro::Task<>()> writer)
{
    if (!container) {
        co_return;
    }
    const std::shared_ptr<NoteWriteGate> gate = container->read(noteWriteGateProvider);
    auto writing = gate->writeFromOutside(std::move(noteId), std::move(writer));
    co_await std::move(writing);
}

} // namespace kestrine
