/*
 * Commits a renamed note title to three places in turn: the page state, the note's database row
 * and the heading in its file. submitNotesTitleEdit updates the page at once and starts
 * persistNotesTitle without waiting for it. That coroutine writes the row first, then rewrites the
 * file through writeNoteFromOutside, and at the end bumps the refresh counter. Database and file
 * errors are logged rather than passed on, so a failed row write does not keep the file from being
 * renamed.
 */
#include "features/notes/presentation/column/notes_title_commit.h"

#include "core/errors/error_text.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/tables/library_tables.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "core/text/text_util.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/editor/note_editor_saving.h"
#include "features/notes/presentation/library/notes_library_page_state.h"

#include <QLoggingCategory>

#include <chrono>

namespace kestrine {

Q_LOGGING_CATEGORY(lcNotesTitle, "kestrine.notes.title", QtWarningMsg)

namespace {

const QString kTitleUntitled = QStringLiteral("未命名笔记");
const QString kTitleHeading = QStringLiteral("# ");
const QString kTitleNoteSuffix = QStringLiteral(".md");
// One delay for each retry: three attempts in all, with 200 ms after the first failure and 300 ms
// after the second.
constexpr std::chrono::milliseconds kTitleRetryDelays[]
    = { std::chrono::milliseconds(200), std::chrono::milliseconds(300) };

// A row it makes names `learner`, who renamed the note.
QCoro::Task<> titleWriteRow(QPointer<ProviderContainer> container, QPointer<NotesLibraryPageState> state,
    AccountGuard learner, QString title, QString fileName)
{
    // The container must be set when this is called. It is used just here, before the first wait,
    // and the shared pointers carry the work from then on.
    const std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    const std::optional<QString> userId = learner.userIdColumn();
    for (int attempt = 0;; ++attempt) {
        // The error is carried out of the handler because C++ allows no co_await inside a catch
        // block, and the retry has to sleep.
        std::exception_ptr failure;
        try {
            auto updating = db->update(ArticlesCompanion { .title = std::optional<QString>(title),
                                           .updatedTime = std::optional<QDateTime>(clock->now()) },
                ArticlesTable::fileName == fileName);
            const int updated = co_await std::move(updating);
            // No row carries this file name yet, so one is made. If the insert fails, the next
            // attempt starts again with the update and so finds a row that has appeared meanwhile.
            if (updated == 0) {
                // The folder is the one selected when the row is made.
                const std::optional<qint64> folderId = state ? state->_selectedFolderId : std::nullopt;
                auto inserting = db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("LIBRARY_NOTE") },
                    { .userId = userId,
                        .title = std::optional<QString>(title),
                        .fileName = std::optional<QString>(fileName),
                        .folderId = folderId,
                        .syncStatus = QStringLiteral("synced") }));
                co_await std::move(inserting);
            }
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        // Attempt 2 is the third and last. Returning here also keeps the index into the delays at
        // 0 or 1.
        if (attempt >= 2) {
            qCDebug(lcNotesTitle) << "_persistTitle articles error after retries:" << errorText(failure);
            co_return;
        }
        auto waiting = clock->sleep(kTitleRetryDelays[attempt]);
        co_await std::move(waiting);
    }
}

QCoro::Task<> titleRewriteFile(QPointer<ProviderContainer> container, QString noteId, QString title)
{
    try {
        if (!container) {
            co_return;
        }
        auto opening = container->future(localNoteFileStoreInitProvider);
        const LocalNoteFileStore store = co_await std::move(opening);
        auto reading = store.read(noteId);
        const std::optional<QString> text = co_await std::move(reading);
        // A note without a stored file is left without one; the rename creates none.
        if (!text) {
            co_return;
        }
        if (const std::optional<QString> renamed = notesTextWithTitle(*text, title)) {
            auto saving = store.save(noteId, *renamed);
            co_await std::move(saving);
        }
    } catch (...) {
        qCDebug(lcNotesTitle) << "_persistTitle file error:" << errorText(std::current_exception());
    }
}

} // namespace

std::optional<QString> notesTextWithTitle(const QString& text, const QString& title)
{
    // Splitting keeps empty parts, so even an empty text has a first line and joining restores the
    // rest unchanged. With the title "New", "# Old\nbody" becomes "# New\nbody", while a first
    // line such as "## Old" or "Intro" gives nullopt and the file is not saved.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.first().startsWith(kTitleHeading)) {
        return std::nullopt;
    }
    lines.first() = kTitleHeading + title;
    return lines.join(QLatin1Char('\n'));
}

void submitNotesTitleEdit(NotesLibraryPageState* state)
{
    QString title = text::trim(state->_titleText);
    // A blank entry brings back the title the note had, or the untitled name if it had none.
    if (title.isEmpty()) {
        title = state->_selectedDocTitle.value_or(kTitleUntitled);
    }
    state->update([&] {
        state->_editingTitle = false;
        state->_selectedDocTitle = title;
        state->_titleText = title;
    });
    persistNotesTitle(state, title);
}

QCoro::Task<> persistNotesTitle(QPointer<NotesLibraryPageState> state, QString title)
{
    if (!state || !state->_selectedDocId) {
        co_return;
    }
    // Copied before any wait: the selection may move to another note meanwhile, and the rename
    // must stay with this one.
    const QString noteId = *state->_selectedDocId;
    const QPointer<ProviderContainer> container = state->context().container;
    if (!container) {
        co_return;
    }
    // The row is found by file name, so note "7" is looked up as "7.md".
    auto writingRow = titleWriteRow(container, state, state->learner().guard(), title, noteId + kTitleNoteSuffix);
    co_await std::move(writingRow);
    if (!container) {
        co_return;
    }
    // The writer holds copies and hands them on by value, so it depends on neither the page nor
    // this coroutine's frame.
    std::function<QCoro::Task<>()> writer
        = [container, noteId, title]() { return titleRewriteFile(container, noteId, title); };
    // The open editor writes its pending save first and takes up the renamed first line afterwards
    // (its mode, cursor and history stay), so its next save keeps the new title.
    auto writing = writeNoteFromOutside(container, noteId, std::move(writer));
    co_await std::move(writing);
    // Also reached when the row or file write failed and was logged, so listeners refresh after a
    // partial rename too.
    if (container) {
        container->notifier(notesRefreshCounter).bump();
    }
}

} // namespace kestrine
