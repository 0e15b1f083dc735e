// The repository providers of each learner: a learner's key gives repositories and values of that owner.
#include "documents/learning_fixture.h"

#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "features/annotations/annotation_providers.h"
#include "features/auth/auth_providers.h"
#include "features/documents/data/drift_document_repository.h"
#include "features/documents/document_providers.h"
#include "features/notebooks/data/drift_notebook_repository.h"
#include "features/notebooks/notebook_providers.h"
#include "features/reader/data/reading_store.h"
#include "features/reader/reader_providers.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Checks that repositories, stores and watched values taken from a ProviderContainer belong to the
// owner of the learner key they are asked with. ProvidersFixture gives the container the test's
// database and clock, adds one notebook and one document for the local owner -1 and for owner 7,
// and waits until the session has data. A test takes a key with learnerKeyOf(), and two of them
// then call signIn() and take a second key, to compare what both owners reach in the same
// database.
struct ProvidersFixture : LearningFixture {
    ProviderContainer container { { appDatabaseProvider.overrideWithValue(db), clockProvider.overrideWithValue(clock),
        fixedSession(SessionSnapshot::local()) } };

    ProvidersFixture()
    {
        addNotebook(s("nb-local"), -1);
        addNotebook(s("nb-seven"), 7);
        addDocument(s("doc-local"), s("nb-local"), -1, s("Local text"));
        addDocument(s("doc-seven"), s("nb-seven"), 7, s("Seven text"));
        // The tests take their key straight after construction, so the session has to be loaded by
        // then. EXPECT is used because GoogleTest's ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(waitUntil([this] { return container.read(sessionControllerProvider).isData(); }));
    }
    // Sets the session state directly, with no login flow. Keys taken from the container
    // afterwards stand for owner 7; a key taken before has to be kept by the test.
    void signIn()
    {
        container.notifier(sessionControllerProvider).setState(AsyncValue<SessionSnapshot>::data(signedInSession()));
    }
};

TEST(LearningProviders, EachLearnersKeyReadsTheirOwnRepositories)
{
    ProvidersFixture f;
    const LearnerKey local = learnerKeyOf(f.container);
    // The subscriptions are held until the test ends, so both local providers still have a
    // listener after the sign-in.
    auto keepDocuments = f.container.listen(documentRepositoryProvider(local), [](const auto&, const auto&) {});
    auto keepAnnotations = f.container.listen(annotationRepositoryProvider(local), [](const auto&, const auto&) {});
    auto localDocuments
        = std::dynamic_pointer_cast<DriftDocumentRepository>(f.container.read(documentRepositoryProvider(local)));
    // The cast to the concrete class is what gives access to ownerId(); it yields null if the
    // provider returns another implementation.
    ASSERT_TRUE(localDocuments);
    EXPECT_EQ(localDocuments->ownerId(), -1);
    EXPECT_EQ(std::dynamic_pointer_cast<DriftNotebookRepository>(f.container.read(notebookRepositoryProvider(local)))
                  ->ownerId(),
        -1);
    EXPECT_EQ(f.container.read(readingStoreProvider(local))->ownerId(), -1);

    f.signIn();
    const LearnerKey member = learnerKeyOf(f.container);
    auto signedIn
        = std::dynamic_pointer_cast<DriftDocumentRepository>(f.container.read(documentRepositoryProvider(member)));
    EXPECT_EQ(signedIn->ownerId(), 7);
    EXPECT_EQ(std::dynamic_pointer_cast<DriftNotebookRepository>(f.container.read(notebookRepositoryProvider(member)))
                  ->ownerId(),
        7);
    EXPECT_EQ(f.container.read(readingStoreProvider(member))->ownerId(), 7);
    // The local learner's repository still refuses the new owner's writes.
    EXPECT_EQ(failureOf(localDocuments->createText(s("x"), s("nb-seven"), 7, s("t"))), s("请重新登录"));
}

TEST(LearningProviders, EachLearnersKeyWatchesTheirOwnValues)
{
    ProvidersFixture f;
    const LearnerKey local = learnerKeyOf(f.container);
    // The optional stays empty until the first callback, which tells "not called yet" from a
    // loading value. Each variable is declared before the subscription that writes to it, so the
    // subscription is destroyed first.
    std::optional<AsyncValue<std::vector<NotebookEntity>>> localList;
    auto notebooks = f.container.listen(
        notebooksProvider(local), [&](const auto&, const auto& next) { localList = next; }, true);
    std::optional<AsyncValue<std::optional<LearningDocument>>> localDocument;
    auto document = f.container.listen(
        learningDocumentProvider({ local, s("doc-local") }),
        [&](const auto&, const auto& next) { localDocument = next; }, true);
    std::optional<AsyncValue<std::vector<ReadingSummary>>> reading;
    auto summaries = f.container.listen(
        notebookReadingProvider({ local, s("nb-local") }), [&](const auto&, const auto& next) { reading = next; },
        true);
    // The three values arrive independently, so the wait needs them all. value() is read only
    // after isData() holds.
    ASSERT_TRUE(waitUntil([&] {
        return localList && localList->isData() && localDocument && localDocument->isData() && reading
            && reading->isData();
    }));
    // The table holds two notebooks, and only nb-local belongs to this key.
    EXPECT_EQ(localList->value().size(), 1u);
    EXPECT_TRUE(localDocument->value().has_value());
    EXPECT_EQ(reading->value().size(), 1u);

    // The member signs in: their key reads theirs; the local learner's document is out of their reach.
    f.signIn();
    const LearnerKey member = learnerKeyOf(f.container);
    EXPECT_EQ(await(f.container.future(notebooksProvider(member))).size(), 1u);
    // The document exists under owner -1. For the member it reads as an empty optional, and the
    // local notebook's reading list as an empty vector; neither is an error.
    EXPECT_FALSE(await(f.container.future(learningDocumentProvider({ member, s("doc-local") }))).has_value());
    EXPECT_TRUE(await(f.container.future(notebookReadingProvider({ member, s("nb-local") }))).empty());
}

TEST(LearningProviders, DeletingADocumentEmptiesItsProvider)
{
    ProvidersFixture f;
    const LearnerKey local = learnerKeyOf(f.container);
    std::optional<AsyncValue<std::optional<LearningDocument>>> seen;
    auto document = f.container.listen(
        learningDocumentProvider({ local, s("doc-local") }), [&](const auto&, const auto& next) { seen = next; }, true);
    // Seeing the document first proves that the empty value awaited below comes from the deletion
    // and not from the initial state.
    ASSERT_TRUE(waitUntil([&] { return seen && seen->isData() && seen->value().has_value(); }));
    await(f.container.read(documentRepositoryProvider(local))->deleteDocument(s("doc-local")));
    // Deletion arrives as data holding an empty optional, not as an error. seen needs no further
    // check, as the callback only ever assigns a value to it.
    ASSERT_TRUE(waitUntil([&] { return seen->isData() && !seen->value().has_value(); }));
}

} // namespace
