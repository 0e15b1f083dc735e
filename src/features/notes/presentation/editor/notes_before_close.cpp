#include "features/notes/presentation/editor/notes_before_close.h"

#include "core/async/with_timeout.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/restore_pause.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/data/notes_library_store.h"
#include "features/notes/domain/note_edit_operations.h"
#include "features/notes/domain/note_markdown_dialect.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/editor/note_editor_saving.h"
#include "features/notes/presentation/library/notes_row.h"
#include "features/notes/presentation/library/notes_row_painter.h"
#include "shared/widgets/alert_dialog.h"

#include <QLoggingCategory>
#include <QStringList>

#include <memory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcNotesClose, "kestrine.notes.close", QtWarningMsg)

const QString kCloseMessage
    = QStringLiteral("这些笔记的修改没能写入文件：\n%1\n\n可以重试保存；不保存退出会丢失这些修改。");
const QString kCloseKeyChanged = QStringLiteral("笔记已用别的密码重新加密，暂存的修改无法写入");

enum class CloseChoice { retry, quit, stay };

// Has the open editors write what they hold, one after another, and waits for the saves of the
// notes they left.
QCoro::Task<bool> closeWriteHolders(std::shared_ptr<NoteWriteGate> gate)
{
    for (const QPointer<NoteWriteHolder>& holder : gate->holders()) {
        if (holder && holder->unwrittenText()) {
            auto writing = holder->writeNow();
            co_await std::move(writing);
        }
    }
    auto settling = gate->allHandedOverSettled();
    co_await std::move(settling);
    co_return true;
}

// Writes a text kept after a failed save into its note as the file is now (merged, so a change made
// to the file since is kept too), under the note's key when it was locked.
QCoro::Task<> closeWriteKept(
    QPointer<ProviderContainer> container, QString noteId, NoteUnsavedText kept, std::shared_ptr<bool> written)
{
    if (!container) {
        co_return;
    }
    auto opening = container->future(localNoteFileStoreInitProvider);
    const LocalNoteFileStore store = co_await std::move(opening);
    auto reading = store.read(noteId);
    const std::optional<QString> current = co_await std::move(reading);
    if (!current) {
        // The note was deleted meanwhile: its text goes with it.
        *written = true;
        co_return;
    }
    QString plain = *current;
    std::optional<NoteKey> key;
    if (NoteCrypto::isEncrypted(plain)) {
        std::optional<QString> opened;
        if (kept.key && NoteCrypto::extractSalt(plain) == kept.key->salt) {
            opened = NoteCrypto::decryptWithKey(plain, kept.key->key);
        }
        if (!opened) {
            throw StateError(kCloseKeyChanged);
        }
        plain = *opened;
        key = kept.key;
    }
    const QString merged = noteMergeTexts(kept.base, kept.text, plain);
    auto saving = store.save(noteId, noteSaveText(merged, key));
    co_await std::move(saving);
    *written = true;
}

QCoro::Task<bool> closeRetryKept(QPointer<ProviderContainer> container, QString noteId, NoteUnsavedText kept)
{
    const std::shared_ptr<NoteWriteGate> gate = container->read(noteWriteGateProvider);
    auto written = std::make_shared<bool>(false);
    try {
        auto entering = container->read(restorePauseProvider)->enter();
        RestorePause::Pass pass = co_await std::move(entering);
        if (!container) {
            co_return false;
        }
        std::function<QCoro::Task<>()> writer
            = [container, noteId, kept, written]() { return closeWriteKept(container, noteId, kept, written); };
        auto writing = gate->writeFromOutside(noteId, std::move(writer), pass);
        co_await std::move(writing);
    } catch (...) {
        kept.error = errorText(std::current_exception());
        qCWarning(lcNotesClose).noquote() << "kept text not written:" << kept.error;
    }
    if (!*written) {
        gate->keepUnsaved(noteId, std::move(kept));
    }
    co_return *written;
}

// The note's name as the notes list shows it: its row's title, or the list's word for a note
// without one. A note whose row is not made yet is named by its heading, as its row will be.
QCoro::Task<QString> closeNoteTitle(QPointer<ProviderContainer> container, QString noteId, QString text)
{
    NotesRow row;
    row.kind = NotesRow::Kind::Note;
    row.text = noteTitleOf(text, QString());
    try {
        const NotesLibraryStore store(container->read(appDatabaseProvider));
        auto looking = store.firstRowOfNote(noteId);
        const std::optional<Article> found = co_await std::move(looking);
        if (found) {
            row.text = found->title.value_or(QString());
        }
    } catch (...) {
        qCWarning(lcNotesClose).noquote() << "note title not read:" << errorText(std::current_exception());
    }
    co_return NotesRowPainter::shownTitle(row);
}

QCoro::Task<QString> closeFailedTitles(QPointer<ProviderContainer> container)
{
    const std::shared_ptr<NoteWriteGate> gate = container->read(noteWriteGateProvider);
    const auto texts = gate->unwrittenTexts();
    const bool anyFailed = gate->hasFailedSaves();
    QStringList titles;
    for (const auto& [noteId, text] : texts) {
        if (anyFailed && text.error.isEmpty()) {
            continue;
        }
        auto naming = closeNoteTitle(container, noteId, text.text);
        const QString title = co_await std::move(naming);
        if (!container) {
            break;
        }
        titles << QStringLiteral("「%1」").arg(title);
    }
    titles.removeDuplicates();
    co_return titles.join(QLatin1Char('\n'));
}

QCoro::Task<CloseChoice> closeAsk(OverlayHost& overlays, QString titles)
{
    auto asking = showAlertDialog(overlays, notes_before_close::kTitle, kCloseMessage.arg(titles),
        { AlertAction { notes_before_close::kCancel, ButtonVariant::Text, CloseChoice::stay },
            AlertAction { notes_before_close::kQuitUnsaved, ButtonVariant::Text, CloseChoice::quit },
            AlertAction { notes_before_close::kRetry, ButtonVariant::Filled, CloseChoice::retry } });
    const std::optional<std::any> answer = co_await std::move(asking);
    co_return resultAs<CloseChoice>(answer).value_or(CloseChoice::stay);
}

} // namespace

bool notesHoldUnwrittenText(ProviderContainer& container)
{
    return !container.read(noteWriteGateProvider)->unwrittenTexts().empty();
}

QCoro::Task<bool> retryFailedNoteSaves(QPointer<ProviderContainer> container)
{
    if (!container) {
        co_return false;
    }
    const std::shared_ptr<NoteWriteGate> gate = container->read(noteWriteGateProvider);
    for (const auto& [noteId, text] : gate->unwrittenTexts()) {
        if (text.error.isEmpty() || !gate->hasUnsaved(noteId)) {
            continue;
        }
        std::optional<NoteUnsavedText> kept = gate->takeUnsaved(noteId);
        auto retrying = closeRetryKept(container, noteId, std::move(*kept));
        co_await std::move(retrying);
        if (!container) {
            co_return false;
        }
    }
    auto writing = closeWriteHolders(gate);
    co_await std::move(writing);
    co_return !gate->hasFailedSaves();
}

QCoro::Task<bool> notesReadyToClose(QPointer<ProviderContainer> container, QPointer<OverlayHost> overlays)
{
    if (!container) {
        co_return true;
    }
    const std::shared_ptr<NoteWriteGate> gate = container->read(noteWriteGateProvider);
    auto writing
        = withTimeout(closeWriteHolders(gate), container->read(clockProvider), notes_before_close::kWriteLimit);
    bool settled = (co_await std::move(writing)).has_value();
    if (!container) {
        co_return true;
    }
    if (!settled) {
        // A save waits behind a long outside write: asked like a failure, so nothing goes unseen.
        qCWarning(lcNotesClose) << "the editors' saves did not end in time";
    }
    while (gate->hasFailedSaves() || (!settled && notesHoldUnwrittenText(*container))) {
        if (!overlays) {
            // Nobody can be asked: the texts wait in the recovery folder, and the window closes.
            rescueUnwrittenNotes(*container);
            co_return true;
        }
        auto naming = closeFailedTitles(container);
        const QString titles = co_await std::move(naming);
        if (!container) {
            co_return true;
        }
        if (!overlays) {
            continue;
        }
        auto asking = closeAsk(*overlays, titles);
        const CloseChoice choice = co_await std::move(asking);
        if (!container) {
            co_return true;
        }
        if (choice == CloseChoice::quit) {
            // As the question says: the changes go, and nothing keeps them on the way out either.
            gate->dropUnwritten();
            co_return true;
        }
        if (choice == CloseChoice::stay) {
            co_return false;
        }
        auto retrying = retryFailedNoteSaves(container);
        co_await std::move(retrying);
        if (!container) {
            co_return true;
        }
        settled = true;
    }
    co_return true;
}

int rescueUnwrittenNotes(ProviderContainer& container)
{
    const auto texts = container.read(noteWriteGateProvider)->unwrittenTexts();
    if (texts.empty()) {
        return 0;
    }
    const std::optional<NoteRecoveryStore> store = container.read(noteRecoveryStoreProvider).valueOrNull();
    if (!store) {
        qCWarning(lcNotesClose) << "no recovery folder: unwritten note texts are lost";
        return 0;
    }
    const std::optional<LocalNoteFileStore> notes = container.read(localNoteFileStoreInitProvider).valueOrNull();
    int rescued = 0;
    for (const auto& [noteId, text] : texts) {
        if (!text.key && (!notes || notes->isEncryptedSync(noteId))) {
            // The note is locked (or cannot be looked at) and no key is at hand: its text is never
            // written in clear, so it stays in memory only and ends with this run.
            qCWarning(lcNotesClose) << "a locked note's unwritten text has no key here and is not kept";
            continue;
        }
        // A note the editor had unlocked is kept under its own key, never in clear.
        const NoteRecoveredText recovered { noteId, noteSaveText(text.text, text.key),
            noteSaveText(text.base, text.key), text.key.has_value() };
        try {
            store->writeNow(recovered);
            ++rescued;
        } catch (...) {
            qCWarning(lcNotesClose).noquote() << "recovery file not written:" << errorText(std::current_exception());
        }
    }
    return rescued;
}

} // namespace kestrine
