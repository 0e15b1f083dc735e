// A screen names a learner's data only by the key its learner watcher handed it: the providers of
// one learner's data are families keyed by `LearnerKey`, there is no provider of that data without
// a key, and nothing but a watcher (and the tests' own key) makes one; work a screen starts takes the
// key's guard, and the learner of the moment binds only background work. Each way a screen could
// take the learner of the moment instead is asked here as a constraint that holds only when the
// expression would compile; what is open compiles. (scripts/check_learner_keys.py compiles such
// calls as a screen writes them.)
#include "core/async/completion.h"
#include "core/session/learner_watcher.h"
#include "features/annotations/annotation_providers.h"
#include "features/books/books_providers.h"
#include "features/community/community_providers.h"
#include "features/documents/document_providers.h"
#include "features/income/income_providers.h"
#include "features/member/member_providers.h"
#include "features/notebooks/notebook_providers.h"
#include "features/notes/notes_providers.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "features/reader/reader_providers.h"
#include "features/study/study_providers.h"
#include "features/tablet/tablet_providers.h"
#include "features/vocabulary/vocabulary_providers.h"
#include "support/app_harness.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace kestrine;

namespace {

// A provider read as it stands, without a member's argument: only a single provider has a key.
template <class P>
concept ReadWithoutAKey = requires(const P& provider)
{
    provider.key();
};
// A family member named by something other than a watcher's key.
template <class F, class Argument>
concept NamedBy = requires(const F& family, const Argument& argument)
{
    family(argument);
};
// A key made past the watcher: from nothing, from the guard of the moment, from a learner.
static_assert(!std::is_default_constructible_v<LearnerKey>);
static_assert(!std::is_constructible_v<LearnerKey, AccountGuard>);
static_assert(!std::is_constructible_v<LearnerKey, Learner>);
static_assert(!std::is_convertible_v<AccountGuard, LearnerKey>);

// Each family of one learner's data: no provider without a key, no member for the guard or the
// learner of the moment, one for a key.
template <class F> constexpr bool keyedOnly()
{
    return !ReadWithoutAKey<
               F> && !NamedBy<F, AccountGuard> && !NamedBy<F, Learner> && !NamedBy<F, qint64> && NamedBy<F, LearnerKey>;
}
static_assert(keyedOnly<decltype(materialLocalServiceProvider)>());
static_assert(keyedOnly<decltype(localMaterialsProvider)>());
static_assert(keyedOnly<decltype(bookshelfProvider)>());
static_assert(keyedOnly<decltype(bookCopiesProvider)>());
static_assert(keyedOnly<decltype(todayShootLogProvider)>());
static_assert(keyedOnly<decltype(localVocabularyRepositoryProvider)>());
static_assert(keyedOnly<decltype(vocabularyRemoteProvider)>());
static_assert(keyedOnly<decltype(vocabularyStatsProvider)>());
// A family keyed by more than the learner takes the key with the rest.
template <class F, class Item> constexpr bool keyedWith()
{
    return !ReadWithoutAKey<F> && !NamedBy<F, Item> && NamedBy<F, LearnersOwn<Item>>;
}
static_assert(keyedOnly<decltype(studyRemoteProvider)>());
static_assert(keyedOnly<decltype(studyRepositoryProvider)>());
static_assert(keyedOnly<decltype(studyCardsProvider)>());
static_assert(keyedOnly<decltype(studyNotebookNamesProvider)>());
static_assert(keyedWith<decltype(studyChaptersProvider), QString>());
static_assert(keyedWith<decltype(documentCardsProvider), QString>());
static_assert(keyedOnly<decltype(tabletRepositoryProvider)>());
static_assert(keyedOnly<decltype(notebookRepositoryProvider)>());
static_assert(keyedOnly<decltype(notebooksProvider)>());
static_assert(keyedOnly<decltype(documentRepositoryProvider)>());
static_assert(keyedOnly<decltype(annotationRepositoryProvider)>());
static_assert(keyedOnly<decltype(readingStoreProvider)>());
static_assert(keyedWith<decltype(learningDocumentProvider), QString>());
static_assert(keyedWith<decltype(documentAnnotationsProvider), QString>());
static_assert(keyedWith<decltype(notebookReadingProvider), QString>());
static_assert(keyedOnly<decltype(communityFeedCacheProvider)>());
static_assert(keyedWith<decltype(communityFeedProvider), CommunityFeedParams>());
static_assert(keyedOnly<decltype(assetStoreProvider)>());
static_assert(keyedWith<decltype(inkNotesProvider), QString>());
static_assert(keyedWith<decltype(sourcePagesProvider), QString>());
static_assert(keyedWith<decltype(assetBytesProvider), QString>());
static_assert(keyedWith<decltype(localVocabulariesProvider), VocabularyFilter>());
static_assert(keyedWith<decltype(deleteVocabularyProvider), qint64>());
static_assert(keyedWith<decltype(updateVocabularyNoteProvider), VocabularyNoteChange>());
static_assert(keyedWith<decltype(updateVocabularyStatusProvider), VocabularyStatusChange>());
static_assert(keyedOnly<decltype(incomeSummaryProvider)>());
static_assert(keyedOnly<decltype(paymentAccountProvider)>());
static_assert(keyedOnly<decltype(incomeRecordsProvider)>());
static_assert(keyedOnly<decltype(incomeWithdrawalsProvider)>());
static_assert(keyedOnly<decltype(memberStatusProvider)>());
// The notes library as a screen reads it, and the side lists of a note that ask the service.
static_assert(keyedOnly<decltype(foldersProvider)>());
static_assert(keyedOnly<decltype(unfiledArticlesProvider)>());
static_assert(keyedWith<decltype(libraryItemsProvider), std::optional<qint64>>());
static_assert(keyedWith<decltype(bookChaptersProvider), qint64>());
static_assert(keyedWith<decltype(folderBooksProvider), qint64>());
static_assert(keyedWith<decltype(articleVocabulariesProvider), qint64>());
static_assert(keyedWith<decltype(articleSentencesProvider), qint64>());
static_assert(keyedWith<decltype(articleAttachmentsProvider), qint64>());

// The guard of the learner of the moment, or of the session, binds background work only: code that
// is none of it (a screen, this test) names neither, by its former spelling or with the background
// work's key made here.
template <class Guard>
concept BindsTheLearnerOfTheMoment = requires(ProviderContainer& container)
{
    Guard::ofLearner(container);
}
|| requires(ProviderContainer& container)
{
    Guard::ofLearner(container, {});
};
template <class Guard>
concept BindsTheSession = requires(ProviderContainer& container)
{
    Guard::ofSession(container);
}
|| requires(ProviderContainer& container)
{
    Guard::ofSession(container, {});
};
static_assert(!BindsTheLearnerOfTheMoment<AccountGuard>);
static_assert(!BindsTheSession<AccountGuard>);
static_assert(!std::is_default_constructible_v<BackgroundWork>);
// One way to the study client from a screen: its family, never a client made for a guard.
template <class Container>
concept ReachesTheStudyClientByAGuard = requires(Container& container, const AccountGuard& guard)
{
    studyRemoteFor(container, guard);
};
static_assert(!ReachesTheStudyClientByAGuard<ProviderContainer>);

// The same constraints hold for what is open: a single provider is read as it stands, a key is copied.
static_assert(ReadWithoutAKey<decltype(publicMaterialsProvider)>);
static_assert(ReadWithoutAKey<decltype(memberPlansProvider)>);
static_assert(std::is_copy_constructible_v<LearnerKey>);
template <class Guard>
concept BindsTheTestsWork = requires(ProviderContainer& container)
{
    Guard::ofLearner(container, BackgroundWorkInTests::work());
    Guard::ofSession(container, BackgroundWorkInTests::work());
};
static_assert(BindsTheTestsWork<AccountGuard>);

// A session that settles on the local learner once `restored` completes.
class RestoringSession final : public SessionController {
public:
    explicit RestoringSession(Completion<> restored)
        : _restored(std::move(restored))
    {
    }
    QCoro::Task<SessionSnapshot> build() override
    {
        co_await _restored;
        co_return SessionSnapshot::local();
    }

private:
    Completion<> _restored;
};

TEST(LearnerKeys, AKeyToldWhileTheSessionLoadedEndsOnceItHasLoaded)
{
    // The loading session's work still holds once the local learner is there (both carry at most
    // the device's token), but the screens were told of another learner: what they kept for the
    // loading session goes.
    Completion<> restored;
    ProviderContainer container({ sessionControllerProvider.overrideWith(
        [restored] { return std::make_unique<RestoringSession>(restored); }) });
    QObject screen;
    const LearnerWatcher watcher(container, &screen);
    const LearnerKey loading = watcher.key();
    ASSERT_EQ(loading.learner().kind(), Learner::Kind::loading);
    container.read(materialLocalServiceProvider(loading));
    EXPECT_FALSE(loading.hasEnded());
    restored.complete();
    ASSERT_TRUE(test::waitUntil([&] { return watcher.key().learner().kind() == Learner::Kind::local; }));
    EXPECT_TRUE(loading.guard().holds());
    EXPECT_TRUE(loading.hasEnded());
    EXPECT_FALSE(watcher.key().hasEnded());
    EXPECT_TRUE(test::waitUntil([&] { return !container.exists(materialLocalServiceProvider(loading).key()); }));
}

TEST(LearnerKeys, AKeyStandsForOneStayOfTheLearnerInTheSession)
{
    // The proof of the rule is the compilation of this file; at run time, a key is the guard of the
    // learner it was made for, equal to the keys of the same stay.
    ProviderContainer container({ test::fixedSession(test::signedInSession()) });
    QObject screen;
    const LearnerWatcher watcher(container, &screen);
    EXPECT_EQ(watcher.key().learner().account(), 7);
    EXPECT_TRUE(watcher.key().guard().holds());
    EXPECT_EQ(watcher.key(), test::learnerKeyOf(container));
    EXPECT_FALSE(LearnerWatcher().key().guard().holds());
    EXPECT_FALSE(LearnerWatcher().key() == watcher.key());
}

} // namespace
