// The vocabulary book's tables, its filter and the providers over a real database file.
#include "vocabulary/vocabulary_fixture.h"

#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "features/vocabulary/vocabulary_providers.h"
#include "support/app_harness.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Category and frequency keys match by exact case, and an unknown key is returned as its own
// label, so "Legal" stays "Legal" while "legal" is translated. Statuses differ: an unknown key
// gives the whole entry of "new", with its key, label and color.
TEST(VocabularyTables, LabelsAndStatuses)
{
    EXPECT_EQ(CategoryInfo::labelOf(QStringLiteral("legal")), s("法律"));
    EXPECT_EQ(CategoryInfo::labelOf(QStringLiteral("Legal")), QStringLiteral("Legal"));
    EXPECT_EQ(CategoryInfo::labelOf(std::nullopt), QString());
    EXPECT_EQ(FrequencyInfo::labelOf(QStringLiteral("low")), s("低频"));
    EXPECT_EQ(FrequencyInfo::labelOf(QStringLiteral("rare")), QStringLiteral("rare"));
    EXPECT_EQ(CategoryInfo::all().size(), 9u);
    EXPECT_EQ(CategoryInfo::all().back().key, QStringLiteral("other"));
    EXPECT_EQ(VocabularyStatus::of(QStringLiteral("error")).label, s("易错词"));
    EXPECT_EQ(VocabularyStatus::of(QStringLiteral("error")).color, 0xFFEF4444u);
    const VocabularyStatus& unlisted = VocabularyStatus::of(QStringLiteral("weird"));
    EXPECT_EQ(unlisted.key, QStringLiteral("new"));
    EXPECT_EQ(unlisted.label, s("新词"));
    EXPECT_EQ(unlisted.color, 0xFF16A6A5u);
}

TEST(VocabularyFilterTest, CopyWithKeepsReplacesAndClears)
{
    const VocabularyFilter start { .searchWord = QStringLiteral("ab"),
        .category = QStringLiteral("daily"),
        .frequency = QStringLiteral("high"),
        .status = QStringLiteral("new"),
        .reviewFirst = true };
    EXPECT_EQ(start.copyWith({}), start);
    EXPECT_EQ(start.copyWith({ .frequency = QStringLiteral("low") }).category, QStringLiteral("daily"));
    EXPECT_EQ(start.copyWith({ .frequency = QStringLiteral("low") }).frequency, QStringLiteral("low"));
    // The clear flag wins over a value given in the same call.
    EXPECT_EQ(start.copyWith({ .category = QStringLiteral("legal"), .clearCategory = true }).category, std::nullopt);
    const VocabularyFilter cleared
        = start.copyWith({ .clearSearch = true, .clearFrequency = true, .clearStatus = true });
    // The three cleared fields go back to their defaults, while the category and reviewFirst,
    // which the change does not mention, are carried over.
    EXPECT_EQ(cleared, (VocabularyFilter { .category = QStringLiteral("daily"), .reviewFirst = true }));
    // An explicit false must differ from a value not given: the empty change above keeps
    // reviewFirst true.
    EXPECT_FALSE(start.copyWith({ .reviewFirst = false }).reviewFirst);
    // Equal values, equal filters (and keys of one provider).
    EXPECT_EQ(qHash(start), qHash(start.copyWith({})));
    // Filters compare by exact case, so "ab" and "AB" are keys of two different providers.
    EXPECT_NE(start, start.copyWith({ .searchWord = QStringLiteral("AB") }));
}

// The book's scope follows whoever holds the session, as the learner's guard tells it.
TEST(VocabularyScopeTest, FromTheSessionState)
{
    UserSession member;
    member.setId(42);
    struct Case {
        const char* name;
        std::optional<SessionSnapshot> session;
        VocabularyScope scope;
    };
    // While the session is loading, the scope equals that of a local learner. Having no user
    // shares the id -1 with them but differs in the first value, so the id alone cannot tell the
    // cases apart.
    const Case cases[] = {
        { "loading", std::nullopt, { false, -1 } },
        { "no user", SessionSnapshot::empty(), { true, -1 } },
        { "local learner", SessionSnapshot::local(), { false, -1 } },
        { "signed in", SessionSnapshot::of(member), { true, 42 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProviderContainer container({ fixedSession(c.session) });
        EXPECT_EQ(vocabularyScopeOf(container.read(learnerGuardProvider)), c.scope);
    }
}

// The container is declared after the fixture and dropped first, because its providers work on the
// fixture's database, clock and storage. Rows can be added before start() is called.
struct ProvidersTest : ::testing::Test {
    VocabularyFixture f;
    std::unique_ptr<ProviderContainer> container;

    void start(std::optional<SessionSnapshot> session)
    {
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride> { f.storage.override(), appDatabaseProvider.overrideWithValue(f.db),
                clockProvider.overrideWithValue(f.clock), fixedSession(std::move(session)) });
    }
    ~ProvidersTest() override { container.reset(); }

    // Waits for a settled value and returns a copy. The subscription held in keep stays until the
    // function returns, so the provider is not left without a listener between the reads.
    template <class P> auto valueOf(const P& provider)
    {
        auto keep = container->listen(provider, [](const auto&, const auto&) {});
        EXPECT_TRUE(
            waitUntil([&] { return container->read(provider).hasValue() && !container->read(provider).isLoading(); }));
        return container->read(provider).value();
    }
};

TEST_F(ProvidersTest, ASignedInUserAdoptsAndListsTheirOwnWords)
{
    UserSession member;
    member.setId(4401);
    // Owner 0 marks a row without an owner, which the signed-in member takes over. The row of
    // owner 7 must stay out of both the list and the count.
    const qint64 orphan = f.add({ .owner = 0, .word = "orphan", .createdAt = 2 });
    f.add({ .owner = 7, .word = "foreign", .createdAt = 3 });
    f.add({ .owner = 4401, .word = "own", .createdAt = 1 });
    start(SessionSnapshot::of(member));
    // The learner key used below is read from the container, so the session has to be loaded
    // first; an earlier key could belong to another scope.
    ASSERT_TRUE(waitUntil([&] {
        auto session = container->read(sessionControllerProvider);
        return session.hasValue() && !session.isLoading();
    }));
    // Holding this subscription keeps the list watching the table while the rows are adopted.
    auto list = container->listen(
        localVocabulariesProvider({ learnerKeyOf(*container), VocabularyFilter {} }), [](const auto&, const auto&) {});
    // Adopted rows show through the table watch.
    ASSERT_TRUE(waitUntil([&] {
        auto state = container->read(localVocabulariesProvider({ learnerKeyOf(*container), VocabularyFilter {} }));
        // The newest row comes first: "orphan" was created at 2 and "own" at 1.
        return state.hasValue() && wordsOf(state.value()) == QStringList { "orphan", "own" };
    }));
    // The adoption is written to the database, not only shown in the list.
    EXPECT_EQ(f.row(orphan).ownerId, 4401);
    EXPECT_EQ(valueOf(vocabularyStatsProvider(learnerKeyOf(*container))).total, 2);
}

TEST_F(ProvidersTest, EveryEditRequestRunsItsWrite)
{
    const qint64 id = f.add({ .word = "alpha" });
    start(SessionSnapshot::local());
    EXPECT_EQ(valueOf(localVocabulariesProvider({ learnerKeyOf(*container), VocabularyFilter {} })).size(), 1u);

    // The same change object serves both status edits, so both ask for the same provider key. A
    // result cached from the first run would leave the second write undone.
    const VocabularyStatusChange change { id, QStringLiteral("review") };
    await(runVocabularyEdit(*container, updateVocabularyStatusProvider({ learnerKeyOf(*container), change })));
    EXPECT_EQ(f.row(id).status, QStringLiteral("review"));
    // Changed elsewhere, then the same request again: written again.
    await(
        f.db->update(LocalVocabulariesCompanion { .status = QStringLiteral("new") }, LocalVocabulariesTable::id == id));
    await(runVocabularyEdit(*container, updateVocabularyStatusProvider({ learnerKeyOf(*container), change })));
    EXPECT_EQ(f.row(id).status, QStringLiteral("review"));

    await(runVocabularyEdit(
        *container, updateVocabularyNoteProvider({ learnerKeyOf(*container), { id, QStringLiteral("n") } })));
    EXPECT_EQ(f.row(id).note, QStringLiteral("n"));
    await(runVocabularyEdit(*container, deleteVocabularyProvider({ learnerKeyOf(*container), id })));
    EXPECT_FALSE(f.findRow(id).has_value());
    // Deleting a row that is already gone fails with StateError, which also shows that the second
    // request ran again and did not reuse the first success.
    EXPECT_THROW(
        await(runVocabularyEdit(*container, deleteVocabularyProvider({ learnerKeyOf(*container), id }))), StateError);
}

} // namespace
} // namespace kestrine::test
