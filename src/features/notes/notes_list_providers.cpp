// The list providers of the notes library: notes of a folder, unfiled notes, the folder tree, the
// books of a folder and the chapters of a book, straight from the local database.
#include "features/notes/data/notes_library_queries.h"
#include "features/notes/notes_build_guard.h"
#include "features/notes/notes_providers.h"

#include "core/errors/error_text.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/account_guard.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {
// The threshold is warning, so the debug line in buildFolders stays silent unless logging rules
// enable this category.
Q_LOGGING_CATEGORY(lcNotesLists, "kestrine.notes.lists", QtWarningMsg)

// The shared note file store, awaited; the list reads it without depending on it.
QCoro::Task<LocalNoteFileStore> notesListFileStore(ProviderContainer& container)
{
    auto waiting = container.future(localNoteFileStoreInitProvider);
    co_return co_await std::move(waiting);
}

// A list of a learner's stay that has ended reads nothing: its screen reads the next learner's.
bool notesListEnded(const LearnerKey& learner)
{
    // Asked once at the start of a list build. A stay that ends during a later wait is not noticed
    // by this check.
    return !learner.guard().holds();
}

} // namespace

// The Ref is used only before the first wait here, so this build needs no NotesBuildGuard. Moving
// a ref call below a co_await would make one necessary.
QCoro::Task<std::vector<LibraryItem>> buildLibraryItems(Ref& ref, const LearnersOwn<std::optional<qint64>>& folder)
{
    (void)ref.watch(notesRefreshCounter);
    // The counter is watched before this return, so a member of an ended stay still depends on it,
    // but gives an empty list without touching the database.
    if (notesListEnded(folder.learner)) {
        co_return {};
    }
    // Copied out before the first wait, so the rest of the coroutine does not rely on the `folder`
    // reference still being valid.
    const std::optional<qint64> folderId = folder.item;
    const std::shared_ptr<AppDatabase> db = ref.read(appDatabaseProvider);
    auto storing = notesListFileStore(ref.container());
    const LocalNoteFileStore files = co_await std::move(storing);
    auto selecting = NotesLibraryQueries::folderArticles(db, folderId);
    std::vector<NoteListRow> rows = co_await std::move(selecting);
    auto mapping = NotesLibraryQueries::toLibraryItems(std::move(rows), files);
    co_return co_await std::move(mapping);
}

QCoro::Task<std::vector<LibraryItem>> buildUnfiledArticles(Ref& ref, const LearnerKey& learner)
{
    (void)ref.watch(notesRefreshCounter);
    if (notesListEnded(learner)) {
        co_return {};
    }
    // Made before the first wait because it records the build's generation at this moment. Made
    // later, it could take a replacement's generation for its own.
    const NotesBuildGuard guard(ref);
    const std::shared_ptr<AppDatabase> db = ref.read(appDatabaseProvider);
    auto selecting = NotesLibraryQueries::unfiledArticles(db);
    std::vector<NoteListRow> rows = co_await std::move(selecting);
    // The rows are read before the file store here, so the Ref is needed again after a wait. The
    // check must stay between that wait and ref.container(): a replaced build throws here instead
    // of reaching for a Ref that may be gone.
    guard.check();
    auto storing = notesListFileStore(ref.container());
    const LocalNoteFileStore files = co_await std::move(storing);
    auto mapping = NotesLibraryQueries::toLibraryItems(std::move(rows), files);
    co_return co_await std::move(mapping);
}

QCoro::Task<std::vector<FolderDTO>> buildFolders(Ref& ref, const LearnerKey& learner)
{
    (void)ref.watch(notesRefreshCounter);
    if (notesListEnded(learner)) {
        co_return {};
    }
    const std::shared_ptr<AppDatabase> db = ref.read(appDatabaseProvider);
    // The wait sits inside the try so that a failure while the query runs is caught too. After
    // logging, the rethrow lets the provider report an error; an empty result would look like a
    // library without folders.
    try {
        auto loading = NotesLibraryQueries::folders(db);
        co_return co_await std::move(loading);
    } catch (...) {
        qCDebug(lcNotesLists).noquote() << "[foldersProvider] 加载目录失败: " + errorText(std::current_exception());
        throw;
    }
}

QCoro::Task<std::vector<LibraryItem>> buildBookChapters(Ref& ref, const LearnersOwn<qint64>& book)
{
    (void)ref.watch(notesRefreshCounter);
    if (notesListEnded(book.learner)) {
        co_return {};
    }
    const std::shared_ptr<AppDatabase> db = ref.read(appDatabaseProvider);
    auto selecting = NotesLibraryQueries::bookChapters(db, book.item);
    std::vector<NoteListRow> rows = co_await std::move(selecting);
    // Chapters are mapped without a file store, so this list does not wait for the store to be
    // made.
    auto mapping = NotesLibraryQueries::toLibraryItems(std::move(rows), std::nullopt);
    co_return co_await std::move(mapping);
}

QCoro::Task<std::vector<FolderBookEntry>> buildFolderBooks(Ref& ref, const LearnersOwn<qint64>& folder)
{
    (void)ref.watch(notesRefreshCounter);
    if (notesListEnded(folder.learner)) {
        co_return {};
    }
    const std::shared_ptr<AppDatabase> db = ref.read(appDatabaseProvider);
    // The query returns finished entries, so unlike the note lists there is no mapping step.
    auto loading = NotesLibraryQueries::folderBooks(db, folder.item);
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<qint64>> buildLookupArticleId(Ref& ref, QString noteId)
{
    // The database is watched here, where the list builders only read it: this build does not
    // watch the refresh counter, so a change of database is its one trigger.
    const std::shared_ptr<AppDatabase> db = ref.watch(appDatabaseProvider);
    auto looking = NotesLibraryQueries::lookupArticleId(db, noteId);
    co_return co_await std::move(looking);
}

} // namespace kestrine
