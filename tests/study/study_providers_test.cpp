// The study providers of each learner: a learner's key gives a repository of that owner, and the
// chapter, card and notebook-name values of that learner.
#include "study/study_fixture.h"

#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "features/auth/auth_providers.h"
#include "features/study/study_providers.h"
#include "support/app_harness.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Checks that providers keyed by learner keep two owners apart while the rows of both lie in one
// database. SetUp builds a container over the fixture's database, clock and remote. The tests
// begin as the local learner, owner -1, then call signIn and take a fresh key, which reads as
// owner 7. Values arrive through listeners, so a test waits for them before checking. A key taken
// before the sign-in goes on reading its own owner.
class StudyProvidersTest : public StudyTest {
protected:
    void SetUp() override
    {
        StudyTest::SetUp();
        data.addNotebook(s("nb-seven"), 7, false, 3, false, s("Seven's notebook"));
        study = std::make_unique<ProviderContainer>(std::vector<ProviderOverride> {
            appDatabaseProvider.overrideWithValue(data.db), clockProvider.overrideWithValue(data.clock),
            studyRemoteProvider.overrideWith([this](Ref&, const LearnerKey&) { return remote; }),
            fixedSession(SessionSnapshot::local()) });
        // The session loads asynchronously and the learner keys are taken from it, so the tests
        // may start only once it holds data.
        EXPECT_TRUE(waitUntil([this] { return study->read(sessionControllerProvider).isData(); }));
    }
    void TearDown() override
    {
        // The container goes first because its overrides still refer to the fixture's database,
        // clock and remote.
        study.reset();
        StudyTest::TearDown();
    }
    void signIn()
    {
        // Sets the controller's state directly, so no sign-in request is needed. Keys must be
        // taken again afterwards.
        study->notifier(sessionControllerProvider).setState(AsyncValue<SessionSnapshot>::data(signedInSession()));
    }

    std::unique_ptr<ProviderContainer> study;
};

TEST_F(StudyProvidersTest, EachLearnersKeyReadsTheirOwnRepositoryAndLists)
{
    const QString local = importText(s("Local text with a fox."));
    await(repo->addCard(local, s("fox"), s("狐狸"), 18, s("word")));
    // Same database as `repo`, with owner 7 instead: only the owner id can tell the two sets of
    // rows apart.
    auto sevens = std::make_shared<StudyRepository>(data.db, 7, remote, data.clock);
    const QString seven
        = await(sevens->importDocument(s("nb-seven"), s("T"), s("Seven text"), s("Seven text"), s("text")));

    // An empty optional means the listener has not been called yet, which differs from having
    // received a loading or empty value.
    std::optional<AsyncValue<std::vector<ChapterInfo>>> chapters;
    std::optional<AsyncValue<std::vector<CardInfo>>> cards;
    std::optional<AsyncValue<std::vector<CardInfo>>> documentCards;
    const LearnerKey learners = learnerKeyOf(*study);
    auto keepRepository = study->listen(studyRepositoryProvider(learners), [](const auto&, const auto&) {});
    auto keepChapters = study->listen(
        studyChaptersProvider({ learners, local }), [&](const auto&, const auto& next) { chapters = next; }, true);
    auto keepCards = study->listen(
        studyCardsProvider(learners), [&](const auto&, const auto& next) { cards = next; }, true);
    auto keepDocumentCards = study->listen(
        documentCardsProvider({ learners, local }), [&](const auto&, const auto& next) { documentCards = next; }, true);
    EXPECT_EQ(study->read(studyRepositoryProvider(learners))->ownerId(), -1);
    EXPECT_EQ(study->read(studyRemoteProvider(learners)), remote);
    // The size checks come after isData, since there is no list to measure before that.
    ASSERT_TRUE(waitUntil([&] {
        return chapters && chapters->isData() && chapters->value().size() == 1 && cards && cards->isData()
            && cards->value().size() == 1 && documentCards && documentCards->isData()
            && documentCards->value().size() == 1;
    }));

    // The member signs in: their key reads their own; the local learner's lists stay theirs.
    signIn();
    const LearnerKey members = learnerKeyOf(*study);
    EXPECT_FALSE(members == learners);
    EXPECT_EQ(study->read(studyRepositoryProvider(members))->ownerId(), 7);
    EXPECT_EQ(await(study->read(studyRepositoryProvider(members))->originalText(seven)), s("Seven text"));
    // The id is that of a real document, but of the other owner, so the member's key must give an
    // empty list and not its one chapter.
    EXPECT_TRUE(await(study->future(studyChaptersProvider({ members, local }))).empty());
    EXPECT_TRUE(await(study->future(studyCardsProvider(members))).empty());
    EXPECT_EQ(study->read(studyRepositoryProvider(learners))->ownerId(), -1);
    // The listener on the local learner's key is still running, so a reset caused by the sign-in
    // would show here.
    EXPECT_EQ(cards->value().size(), 1u);
}

TEST_F(StudyProvidersTest, NotebookNamesOfTheRepositoryOwner)
{
    std::optional<QMap<QString, QString>> names;
    auto keep = study->listen(
        studyNotebookNamesProvider(learnerKeyOf(*study)), [&](const auto&, const auto& next) { names = next; }, true);
    ASSERT_TRUE(waitUntil([&] { return names && names->size() == 1; }));
    EXPECT_EQ(names->value(s("nb")), s("Notebook"));

    signIn();
    auto keepMembers = study->listen(
        studyNotebookNamesProvider(learnerKeyOf(*study)), [&](const auto&, const auto& next) { names = next; }, true);
    // Both listeners write to `names`, which may still hold the local learner's map of one entry.
    // The size alone could pass on that old map, so the wait also asks for the member's notebook.
    ASSERT_TRUE(waitUntil([&] { return names->size() == 1 && names->contains(s("nb-seven")); }));
    EXPECT_EQ(names->value(s("nb-seven")), s("Seven's notebook"));
}

} // namespace
} // namespace kestrine::test
