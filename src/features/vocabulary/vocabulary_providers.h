#pragma once

// The providers of the vocabulary book, each of one learner (the key a screen's watcher handed it).
// The repository follows the database; the list (one member per filter in use) and the counts follow
// the repository. The three edits are family members that run their write on every request
// (runVocabularyEdit).

#include "core/async/async_value.h"
#include "core/providers/providers.h"
#include "core/session/account_guard.h"
#include "core/session/learner_key.h"
#include "features/auth/domain/entities/session_snapshot.h"
#include "features/vocabulary/data/local_vocabulary_repository.h"
#include "features/vocabulary/domain/note_open_request.h"
#include "features/vocabulary/domain/vocabulary_filter.h"
#include "features/vocabulary/domain/vocabulary_item.h"

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class VocabularyRemoteService;

// The word-graph and add-word client of the learner a screen was told of (its watcher's key): with
// that learner's token only, and nothing sent once they have left the session; a new shared client
// gives a new one.
std::shared_ptr<VocabularyRemoteService> buildVocabularyRemoteService(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, std::shared_ptr<VocabularyRemoteService>> vocabularyRemoteProvider(
    buildVocabularyRemoteService);
// Adds a word to the book of `account`'s learner on the service (`VocabularyRemoteService::addWord`),
// for screens of other features: with that account's token only, and nothing sent once it no
// longer holds the session.
QCoro::Task<> addVocabularyWordRemotely(AccountGuard account, QString word, QString meaningCn);

// The book's scope for a learner: while the session loads, every row; without a user, the rows of
// -1; the local learner, every row; a signed-in user, that user's rows.
VocabularyScope vocabularyScopeOf(const AccountGuard& learner);

// The learner's repository; its adoption of orphan rows starts when it is made. Its writes go through
// the learner's guard: once that learner has gone, the repository changes no row.
std::shared_ptr<LocalVocabularyRepository> buildLocalVocabularyRepository(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, std::shared_ptr<LocalVocabularyRepository>> localVocabularyRepositoryProvider(
    buildLocalVocabularyRepository);

// The words of the learner's book that pass a filter.
void watchLocalVocabularies(Ref& ref, const LearnersOwn<VocabularyFilter>& filter, StreamSink<VocabularyList> sink);
inline const StreamProviderFamily<LearnersOwn<VocabularyFilter>, VocabularyList> localVocabulariesProvider(
    watchLocalVocabularies, Lifetime::AutoDispose);

// The counts of the learner's book, whatever the filter.
void watchVocabularyStats(Ref& ref, const LearnerKey& learner, StreamSink<VocabularyStats> sink);
inline const StreamProviderFamily<LearnerKey, VocabularyStats> vocabularyStatsProvider(
    watchVocabularyStats, Lifetime::AutoDispose);

// A note or a status for one word.
struct VocabularyNoteChange {
    qint64 id = 0;
    QString note;
    bool operator==(const VocabularyNoteChange&) const = default;
};
struct VocabularyStatusChange {
    qint64 id = 0;
    QString status;
    bool operator==(const VocabularyStatusChange&) const = default;
};
inline size_t qHash(const VocabularyNoteChange& change, size_t seed = 0)
{
    return qHashMulti(seed, change.id, change.note);
}
inline size_t qHash(const VocabularyStatusChange& change, size_t seed = 0)
{
    return qHashMulti(seed, change.id, change.status);
}

QCoro::Task<bool> runDeleteVocabulary(Ref& ref, const LearnersOwn<qint64>& id);
inline const FutureProviderFamily<LearnersOwn<qint64>, bool> deleteVocabularyProvider(
    runDeleteVocabulary, Lifetime::AutoDispose);

QCoro::Task<bool> runUpdateVocabularyNote(Ref& ref, const LearnersOwn<VocabularyNoteChange>& change);
inline const FutureProviderFamily<LearnersOwn<VocabularyNoteChange>, bool> updateVocabularyNoteProvider(
    runUpdateVocabularyNote, Lifetime::AutoDispose);

QCoro::Task<bool> runUpdateVocabularyStatus(Ref& ref, const LearnersOwn<VocabularyStatusChange>& change);
inline const FutureProviderFamily<LearnersOwn<VocabularyStatusChange>, bool> updateVocabularyStatusProvider(
    runUpdateVocabularyStatus, Lifetime::AutoDispose);

// Reads an edit provider once for one request: its write runs again even when an equal request was
// made before; completes when the write is done and rethrows its failure.
template <class Member> QCoro::Task<> runVocabularyEdit(ProviderContainer& container, Member member)
{
    container.invalidate(member);
    co_await container.future(member);
}

// The pending request to open a note at a word: the book sets it for a word's note, and the notes page,
// which stands above the book, consumes it.
class NoteOpenRequestNotifier final : public Notifier<std::optional<NoteOpenRequest>> {
public:
    std::optional<NoteOpenRequest> build() override { return std::nullopt; }
    void request(qint64 articleId, QString word) { setState(NoteOpenRequest { articleId, std::move(word) }); }
    void consume() { setState(std::nullopt); }
};
inline const NotifierProvider<NoteOpenRequestNotifier> noteOpenRequestProvider(
    [] { return std::make_unique<NoteOpenRequestNotifier>(); });

} // namespace kestrine
