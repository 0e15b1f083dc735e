#pragma once

// The providers of the notes library. The list providers read `folders` and `articles` once per
// build and rebuild when `notesRefreshCounter` rises; the side-data providers of one article do
// not watch the counter, screens invalidate them one by one. The lists, and the side lists that ask
// the service, are families keyed by the learner a screen was told of (its watcher's key): the
// library is this machine's, shared by its learners, and a screen reads it as its learner's, each
// member kept for that learner's stay in the session; a member of a stay that has ended reads
// nothing.

#include "core/async/async_value.h"
#include "core/providers/providers.h"
#include "core/session/learner_key.h"
#include "core/storage/restore_pause.h"
#include "features/auth/domain/entities/session_snapshot.h"
#include "features/notes/data/analysis_remote_service.h"
#include "features/notes/data/article_side_data_store.h"
#include "features/notes/data/library_remote_service.h"
#include "features/notes/data/local_note_file_store.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/data/note_recovery_store.h"
#include "features/notes/data/note_unlock_registry.h"
#include "features/notes/data/note_write_gate.h"
#include "features/notes/data/wechat_share_service.h"
#include "features/notes/domain/analysis_models.h"
#include "features/notes/domain/folder_book_entry.h"
#include "features/notes/domain/note_models.h"

#include <QByteArray>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AccountGuard;
class AppDatabase;

// The WeChat share service, kept for the run; rebuilt with the configuration, and the service it
// replaced is disposed.
std::shared_ptr<WechatShareService> buildWechatShareService(Ref& ref);
inline const Provider<std::shared_ptr<WechatShareService>> wechatShareServiceProvider(buildWechatShareService);

// The run's note encryption: the keys it derived stay in memory while the container lives, and the
// limit of its worker runs on the run's clock.
std::shared_ptr<NoteCrypto> buildNoteCrypto(Ref& ref);
inline const Provider<std::shared_ptr<NoteCrypto>> noteCryptoProvider(buildNoteCrypto);

// ---- the account of notes work ------------------------------------------------------------------
// Work on notes takes the learner's guard once, when it begins: the guard of the key the screen's
// watcher handed it (`LearnerKey::guard`). Signed in, for the notes data, is that guard's
// `usesService` (an account, or a session without a user); while the session loads, and for the
// local learner, nothing is asked of the service. The guard tells what a note's row means for the
// work (`forRow`, `ofChange`) and what the rows it makes name (`userIdColumn`).

// ---- the library -------------------------------------------------------------------------------

// The change signal of the notes library: every list provider watches it.
class NotesRefreshNotifier final : public Notifier<int> {
public:
    int build() override { return 0; }
    void bump() { setState(state() + 1); }
};
inline const NotifierProvider<NotesRefreshNotifier> notesRefreshCounter(
    [] { return std::make_unique<NotesRefreshNotifier>(); });

std::shared_ptr<LibraryRemoteService> buildLibraryRemoteService(Ref& ref);
inline const Provider<std::shared_ptr<LibraryRemoteService>> libraryRemoteServiceProvider(buildLibraryRemoteService);
// The library endpoints for a piece of sync work of one account: with its token only, and nothing
// sent once the account is no longer the session's (see AccountGuard).
std::shared_ptr<LibraryRemoteService> libraryServiceFor(const AccountGuard& guard);

std::shared_ptr<AnalysisRemoteService> buildAnalysisRemoteService(Ref& ref);
inline const Provider<std::shared_ptr<AnalysisRemoteService>> analysisRemoteServiceProvider(buildAnalysisRemoteService);
// The AI analysis endpoints for one piece of work of `guard`'s account (see libraryServiceFor).
std::shared_ptr<AnalysisRemoteService> analysisServiceFor(const AccountGuard& guard);

// The note file store that the screens share, made once.
QCoro::Task<LocalNoteFileStore> buildLocalNoteFileStore(Ref& ref);
inline const FutureProvider<LocalNoteFileStore> localNoteFileStoreInitProvider(buildLocalNoteFileStore);

// Every note file of the notes folder, from a store made afresh.
QCoro::Task<std::vector<LocalNoteMeta>> buildLocalNotes(Ref& ref);
inline const FutureProvider<std::vector<LocalNoteMeta>> localNotesProvider(buildLocalNotes);

// The notes of a folder (none: outside every folder), duplicates dropped.
QCoro::Task<std::vector<LibraryItem>> buildLibraryItems(Ref& ref, const LearnersOwn<std::optional<qint64>>& folder);
inline const FutureProviderFamily<LearnersOwn<std::optional<qint64>>, std::vector<LibraryItem>> libraryItemsProvider(
    buildLibraryItems);

// The notes outside every folder, duplicates kept.
QCoro::Task<std::vector<LibraryItem>> buildUnfiledArticles(Ref& ref, const LearnerKey& learner);
inline const FutureProviderFamily<LearnerKey, std::vector<LibraryItem>> unfiledArticlesProvider(buildUnfiledArticles);

// The folders with the item counts of their subtrees, by sort order.
QCoro::Task<std::vector<FolderDTO>> buildFolders(Ref& ref, const LearnerKey& learner);
inline const FutureProviderFamily<LearnerKey, std::vector<FolderDTO>> foldersProvider(buildFolders);

// The chapters of a book (its `articles` row id) by sort order.
QCoro::Task<std::vector<LibraryItem>> buildBookChapters(Ref& ref, const LearnersOwn<qint64>& book);
inline const FutureProviderFamily<LearnersOwn<qint64>, std::vector<LibraryItem>> bookChaptersProvider(
    buildBookChapters);

// The books of a folder with their chapter counts.
QCoro::Task<std::vector<FolderBookEntry>> buildFolderBooks(Ref& ref, const LearnersOwn<qint64>& folder);
inline const FutureProviderFamily<LearnersOwn<qint64>, std::vector<FolderBookEntry>> folderBooksProvider(
    buildFolderBooks);

// The row id of a note's live `articles` row, by note id; rebuilt only with the database.
QCoro::Task<std::optional<qint64>> buildLookupArticleId(Ref& ref, QString noteId);
inline const FutureProviderFamily<QString, std::optional<qint64>> lookupArticleIdProvider(buildLookupArticleId);

// The unlocks of encrypted notes for the run, shared by every editor; every password is dropped
// when another learner signs in or out, or the session expires.
std::shared_ptr<NoteUnlockRegistry> buildNoteUnlockRegistry(Ref& ref);
inline const Provider<std::shared_ptr<NoteUnlockRegistry>> noteUnlockRegistryProvider(buildNoteUnlockRegistry);

// The recovery folder, where what could not be written before the program ended waits for the next
// run; made once.
QCoro::Task<NoteRecoveryStore> buildNoteRecoveryStore(Ref& ref);
inline const FutureProvider<NoteRecoveryStore> noteRecoveryStoreProvider(buildNoteRecoveryStore);

// The order of the writes of each note file, and the revisions that outside writes raise; its
// writers enter the run's restore pause.
inline const Provider<std::shared_ptr<NoteWriteGate>> noteWriteGateProvider(
    [](Ref& ref) { return std::make_shared<NoteWriteGate>(ref.read(restorePauseProvider)); });

// ---- side data of one article --------------------------------------------------------------------

// The side data of the current database; every merge of one article goes through its lock.
std::shared_ptr<ArticleSideDataStore> buildArticleSideDataStore(Ref& ref);
inline const Provider<std::shared_ptr<ArticleSideDataStore>> articleSideDataStoreProvider(buildArticleSideDataStore);

// The annotations of a note, by its article row id.
QCoro::Task<std::vector<NoteAnnotation>> buildArticleAnnotations(Ref& ref, qint64 articleId);
inline const FutureProviderFamily<qint64, std::vector<NoteAnnotation>> articleAnnotationsProvider(
    buildArticleAnnotations);

// The local words of a note, by its article row id, as the table holds them now.
void watchArticleLocalVocabularies(Ref& ref, const qint64& articleId, StreamSink<std::vector<SentenceWordInfo>> sink);
inline const StreamProviderFamily<qint64, std::vector<SentenceWordInfo>> articleLocalVocabulariesProvider(
    watchArticleLocalVocabularies, Lifetime::AutoDispose);

// The vocabulary of a note (by its article row id): the local words, merged (when the key's learner
// is signed in) with the service's list; built again when the local words change. The service is
// asked for the key's account, with its token only, and never for a note that names another account.
QCoro::Task<std::vector<SentenceWordInfo>> buildArticleVocabularies(Ref& ref, const LearnersOwn<qint64>& article);
inline const FutureProviderFamily<LearnersOwn<qint64>, std::vector<SentenceWordInfo>> articleVocabulariesProvider(
    buildArticleVocabularies);

// The saved sentences of a note: the local rows (refreshed in the background when signed in), or
// the service's list when there are none. Asked for like the vocabulary; what comes back once the
// key's account no longer holds the session is not stored.
QCoro::Task<std::vector<SentenceItem>> buildArticleSentences(Ref& ref, const LearnersOwn<qint64>& article);
inline const FutureProviderFamily<LearnersOwn<qint64>, std::vector<SentenceItem>> articleSentencesProvider(
    buildArticleSentences);

// The attachments of a saved article, like the sentences.
QCoro::Task<std::vector<AttachmentInfo>> buildArticleAttachments(Ref& ref, const LearnersOwn<qint64>& article);
inline const FutureProviderFamily<LearnersOwn<qint64>, std::vector<AttachmentInfo>> articleAttachmentsProvider(
    buildArticleAttachments);

// The attachments of a note by its id; the first build records the files of its attachment folder.
QCoro::Task<std::vector<AttachmentInfo>> buildLocalArticleAttachments(Ref& ref, QString noteId);
inline const FutureProviderFamily<QString, std::vector<AttachmentInfo>> localArticleAttachmentsProvider(
    buildLocalArticleAttachments);

// Saves a sentence on this device only (owner 0); returns its row id.
QCoro::Task<qint64> saveLocalSentence(std::shared_ptr<AppDatabase> db, qint64 articleId, std::optional<QString> remark,
    QString sentenceText, std::optional<QString> tags);
// Deletes the `local_sentences` row `rowId` (a listed item's `localRowId`).
QCoro::Task<> deleteLocalSentence(std::shared_ptr<AppDatabase> db, qint64 rowId);

// The bytes of a note's attachment: the local file, else a download of the service's copy for the
// note's account (`forRow` of `learner`, the guard of the screen's key as the call began), which is
// not stored. None when neither is there, and none without asking when the note's account does not
// hold the session. Errors of the local read other than file-system errors reach the caller, and so
// does the end of the account's session while the download waits (AccountWriteRefused: the bytes
// that came for it are not handed on).
QCoro::Task<std::optional<QByteArray>> resolveAttachmentBytes(
    ProviderContainer& container, AccountGuard learner, QString noteId, QString fileName);

} // namespace kestrine
