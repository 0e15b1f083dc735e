#pragma once

#include "core/providers/providers.h"
#include "core/session/learner_key.h"
#include "features/community/domain/community_feed_params.h"
#include "features/community/domain/discuss_note.h"
#include "features/community/domain/note_import_status.h"
#include "features/community/domain/note_page.h"

#include <memory>

namespace kestrine {

class AccountGuard;
class CommunityFeedCache;
class DiscussRemoteService;

// The community service of the learner of the moment; built again when the learner or the client
// changes.
std::shared_ptr<DiscussRemoteService> buildDiscussRemoteService(Ref& ref);
inline const Provider<std::shared_ptr<DiscussRemoteService>> discussRemoteServiceProvider(buildDiscussRemoteService);
// The community service for a piece of work of one learner: with that learner's token only, and
// nothing sent once the learner no longer holds the session (see AccountGuard).
std::shared_ptr<DiscussRemoteService> discussServiceFor(const AccountGuard& guard);

// The answered feed pages of a learner, asked with their token over the current client: another
// learner (or a new client) starts from nothing, so no page shows another account's purchases; a
// save of the learner's profile keeps them.
std::shared_ptr<CommunityFeedCache> buildCommunityFeedCache(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, std::shared_ptr<CommunityFeedCache>> communityFeedCacheProvider(
    buildCommunityFeedCache);

// One page of the learner's feed per query. An answered query is kept (in the cache above) and shown
// again at once; equal queries share one request; a failed query is asked again once nobody shows it.
QCoro::Task<NotePage<DiscussNote>> loadCommunityFeed(Ref& ref, const LearnersOwn<CommunityFeedParams>& params);
inline const FutureProviderFamily<LearnersOwn<CommunityFeedParams>, NotePage<DiscussNote>> communityFeedProvider(
    loadCommunityFeed, Lifetime::AutoDispose);

// The import status of the feed's notes, for the whole run, so a card built again shows its note's.
// Each import of a note has its own number, so the delayed return to idle of an earlier import
// leaves a later one alone.
class NoteImportNotifier final : public Notifier<NoteImportStatuses> {
public:
    NoteImportStatuses build() override { return {}; }
    NoteImportStatus statusOf(qint64 noteId) const { return state().value(noteId, NoteImportStatus::Idle); }
    void setStatus(qint64 noteId, NoteImportStatus status);
    // Marks the note as importing; gives the number of this import.
    int beginImport(qint64 noteId);
    // Back to idle, when the note is still done by import `number`.
    void settle(qint64 noteId, int number);

private:
    QHash<qint64, int> _imports;
};
inline const NotifierProvider<NoteImportNotifier> noteImportProvider(
    [] { return std::make_unique<NoteImportNotifier>(); });

} // namespace kestrine
