#pragma once

// The providers of learning materials and books, and the two routines that connect materials with
// the rest of the system: the copy of a book into the notes library and the copy of the signed-in
// learner's server materials into the local store.

#include "core/navigation/page_context.h"
#include "core/providers/providers.h"
#include "core/session/account_guard.h"
#include "core/session/learner_key.h"
#include "features/books/data/book_copies.h"
#include "features/books/data/book_reader_chapters.h"
#include "features/books/data/book_remote_service.h"
#include "features/books/data/material_local_service.h"
#include "features/books/domain/learning_material.h"
#include "features/books/domain/public_book_chapter.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

// The material and book client of the learner of the moment; rebuilt when the learner or the
// client changes.
std::shared_ptr<BookRemoteService> buildBookRemoteService(Ref& ref);
inline const Provider<std::shared_ptr<BookRemoteService>> bookRemoteServiceProvider(buildBookRemoteService);
// The material and book client for a piece of work of one learner: with that learner's token only,
// and nothing sent once the learner no longer holds the session (see AccountGuard).
std::shared_ptr<BookRemoteService> bookServiceFor(const AccountGuard& guard);

// The local material store of the learner a screen was told of (its watcher's key).
std::shared_ptr<MaterialLocalService> buildMaterialLocalService(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, std::shared_ptr<MaterialLocalService>> materialLocalServiceProvider(
    buildMaterialLocalService);
// The local material store for a piece of work of one learner, taken as the work began.
std::shared_ptr<MaterialLocalService> materialLocalServiceFor(
    ProviderContainer& container, const AccountGuard& learner);

// The learner's local materials, each naming the learner as its owner (none once they have left the
// session). Built again when the database is (after a restore), and whenever a material lands or
// changes (`localMaterialsChangesProvider`: an import, an edit, a delete, the server sync), however
// long after its screen has gone, while its learner's stay lasts. Like the other families of one
// learner's data, a member is kept for that stay once read, and let go once the stay has ended and
// nothing uses it (`LearnerKey::hasEnded`): a learner's next stay in the session is another key.
QCoro::Task<std::vector<LearningMaterial>> buildLocalMaterials(Ref& ref, const LearnerKey& learner);
inline const FutureProviderFamily<LearnerKey, std::vector<LearningMaterial>> localMaterialsProvider(
    buildLocalMaterials);

// The service's public catalogue.
QCoro::Task<std::vector<LearningMaterial>> buildPublicMaterials(Ref& ref);
inline const FutureProvider<std::vector<LearningMaterial>> publicMaterialsProvider(buildPublicMaterials);

// The learner's bookshelf: their local materials while the session loads and for the local learner,
// else the service's personal materials, asked with the learner's token (each material says which).
QCoro::Task<std::vector<LearningMaterial>> buildBookshelf(Ref& ref, const LearnerKey& learner);
inline const FutureProviderFamily<LearnerKey, std::vector<LearningMaterial>> bookshelfProvider(buildBookshelf);

// The books the learner copied into the notes library (`BookCopies`); computed again with the notes
// lists (`notesRefreshCounter`).
QCoro::Task<BookCopies> buildBookCopies(Ref& ref, const LearnerKey& learner);
inline const FutureProviderFamily<LearnerKey, BookCopies> bookCopiesProvider(buildBookCopies);

// Chapters done of total while a book is copied into the notes library.
using BookImportProgress = std::function<void(int done, int total)>;

// Copies a book into the notes library: the "书籍阅读" system folder (made once), the book's article
// (sync id `BookCopies::syncIdOf`: "book_<id>" with a read record for a service book,
// "local_book_<id>" for a material of this machine) and one note and article per chapter with text.
// All or nothing: the note files are written first and the rows in one transaction; on any failure
// the rows are rolled back, the files written are removed again, and the failure passes on. On
// success the notes lists load again and the added books are read anew.
// Called at most once per learner and material (callers check the learner's copies first); a book
// whose key another copy on this machine holds already (another learner's: the notes library is
// shared here) is not copied again and fails with a sentence saying so; the learner's own copy
// only gains its missing read record.
// The copy is for `account`, the learner who asked for it (the guard the caller took as the work
// began): the rows name its owner id (-1 for the local learner), and a material of this machine must
// be its own. A copy begun once that learner no longer holds the session fails with
// AccountWriteRefused. A copy of what came from the service then writes nothing more and fails so,
// leaving nothing behind; a copy of the learner's own book read from its chapter files here goes to
// its end as theirs, shown to nobody else.
QCoro::Task<> importBookToNotebook(MaterialRef book, QString bookTitle, std::vector<PublicBookChapter> chapters,
    ProviderContainer& container, AccountGuard account, BookImportProgress progress = {});

// A screen's copy of a book into the notes library, and what the screen shows when it ends.
struct BookToNotesScreen {
    PageContext context;
    // Nothing is shown, and `ended` not called, once the screen is gone.
    QPointer<QObject> screen;
    // The copy ended, either way (the screen shows itself idle again).
    std::function<void()> ended;
    // The confirmation's text, and the choice that stays on the screen.
    QString doneText;
    QString stayLabel;
    // The learner the copy is for: a copy that ends once another learner is at the screen ends
    // without its confirmation, which is theirs (none: it is always shown).
    std::optional<AccountGuard> learner = std::nullopt;
};

// Awaits a screen's copy of a book into the notes library: a failure shows "导入失败：" and the
// reason; success the confirmation "已加入笔记库" with the choice to stay or to see the notes
// library ("查看笔记库"), which goes there.
QCoro::Task<> finishBookToNotes(BookToNotesScreen screen, QCoro::Task<> copying);

// The chapters of a book with their text, read for `learner` from where the book lives
// (`BookReaderChapters::read`: a material of this machine must be the learner's), the service's each
// chapter's text fetched on its own when the list carries none or names a file (a failed or empty
// fetch keeps the listed text). The copy into the notes library fails with "未获取到书籍章节数据"
// when there is no chapter.
QCoro::Task<BookChapters> readBookChapters(MaterialRef book, AccountGuard learner, ProviderContainer& container);
QCoro::Task<std::vector<PublicBookChapter>> collectBookChapters(
    LearningMaterial material, AccountGuard learner, ProviderContainer& container);

// Removes what the learner's copy of their own material into the notes library left in the
// database (`BookCopies::removeLocal`): never another learner's copy, nor the learner's copy of the
// service's book of the same number. Note files stay. Never fails.
QCoro::Task<> removeBookFromNotes(LearningMaterial material, AccountGuard learner, ProviderContainer& container);

// Shows the material import dialog on a screen: for a new material, or to edit `material`.
// Resolves after a save with what the learner should read beside the confirmation ("" when nothing),
// with none when the dialog closed any other way.
using ImportMaterialDialogRunner
    = std::function<QCoro::Task<std::optional<QString>>(PageContext context, std::optional<LearningMaterial> material)>;
ImportMaterialDialogRunner buildImportMaterialDialogRunner(Ref& ref);
inline const Provider<ImportMaterialDialogRunner> importMaterialDialogProvider(buildImportMaterialDialogRunner);

// Copies the signed-in learner's personal materials from the service into the local store, each
// server material once per learner. Does nothing for the local learner or while the session
// loads; never fails (a failure ends it, keeping the rows written before). Asks and stores for
// `account` (the learner whose screen asked for it): once another holds the session, nothing more
// is stored.
QCoro::Task<> syncRemoteMaterialsToLocal(ProviderContainer& container, AccountGuard account);

} // namespace kestrine
