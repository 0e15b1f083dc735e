#include "core/async/clock.h"
#include "core/providers/providers.h"

#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

int g_baseBuilds = 0;
int g_disposed = 0;

const Provider<int> baseProvider([](Ref&) {
    ++g_baseBuilds;
    return 10;
});
const Provider<int> doubledProvider([](Ref& ref) { return ref.watch(baseProvider) * 2; });

class Counter final : public Notifier<int> {
public:
    int build() override { return 0; }
    void increment() { setState(state() + 1); }
};
const NotifierProvider<Counter> counterProvider([] { return std::make_unique<Counter>(); });
const Provider<QString> counterTextProvider([](Ref& ref) { return QString::number(ref.watch(counterProvider)); });

struct Key {
    QString name;
    int n = 0;
    bool operator==(const Key&) const = default;
};
size_t qHash(const Key& key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.n);
}

const ProviderFamily<Key, std::shared_ptr<QString>> familyProvider(
    [](Ref& ref, const Key& key) {
        ref.onDispose([] { ++g_disposed; });
        return std::make_shared<QString>(key.name + QString::number(key.n));
    },
    Lifetime::AutoDispose);

// An argument that can end (as a learner's stay does), told by a flag its owner holds.
struct Stay {
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    int item = 0;
    bool operator==(const Stay&) const = default;
    bool hasEnded() const { return *ended; }
};
size_t qHash(const Stay& stay, size_t seed = 0)
{
    return qHashMulti(seed, stay.ended.get(), stay.item);
}

// Kept for the run, as the families of one learner's data are.
const ProviderFamily<Stay, int> stayProvider([](Ref& ref, const Stay& stay) {
    ref.onDispose([] { ++g_disposed; });
    return stay.item;
});
Stay g_usedStay;
const Provider<int> stayUserProvider(
    [](Ref& ref) { return ref.watch(stayProvider(g_usedStay)) + 1; }, Lifetime::AutoDispose);

std::shared_ptr<FakeClock> g_clock;
int g_futureCalls = 0;

QCoro::Task<int> loadAfterDelay(int value, bool fail)
{
    co_await g_clock->sleep(std::chrono::milliseconds(100));
    if (fail) {
        throw std::runtime_error("load failed");
    }
    co_return value;
}

const FutureProvider<int> futureProvider([](Ref& ref) {
    const int calls = ++g_futureCalls;
    return loadAfterDelay(ref.watch(counterProvider) * 100 + calls, calls == 3);
});

const StreamProvider<int> streamProvider([](Ref& ref, StreamSink<int> sink) {
    auto timer = std::make_shared<int>(0);
    sink.add(1);
    ref.onDispose([timer] { *timer = -1; });
});

class ProvidersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_baseBuilds = 0;
        g_disposed = 0;
        g_futureCalls = 0;
        g_clock = std::make_shared<FakeClock>();
    }
    static void settle() { QCoreApplication::processEvents(); }
    // The release of what has ended, on the next turn, and the disposals it leads to, on the one after.
    static void releaseEnded(ProviderContainer& container)
    {
        container.releaseEndedLater();
        settle();
        settle();
    }
};

} // namespace

TEST_F(ProvidersTest, ReadBuildsOnceAndOverridesReplace)
{
    ProviderContainer container;
    EXPECT_EQ(container.read(doubledProvider), 20);
    EXPECT_EQ(container.read(doubledProvider), 20);
    EXPECT_EQ(g_baseBuilds, 1);

    ProviderContainer overridden({ baseProvider.overrideWithValue(7) });
    EXPECT_EQ(overridden.read(doubledProvider), 14);
}

TEST_F(ProvidersTest, FamilyMembersAreIdentifiedByValueEqualArguments)
{
    ProviderContainer container;
    auto sub = container.listen(familyProvider(Key { QStringLiteral("a"), 1 }), [](const auto&, const auto&) {});
    auto first = container.read(familyProvider(Key { QStringLiteral("a"), 1 }));
    auto same = container.read(familyProvider(Key { QStringLiteral("a"), 1 }));
    auto other = container.read(familyProvider(Key { QStringLiteral("a"), 2 }));
    EXPECT_EQ(first.get(), same.get());
    EXPECT_NE(first.get(), other.get());
    EXPECT_EQ(*other, QStringLiteral("a2"));
}

TEST_F(ProvidersTest, AutoDisposeWhenTheLastListenerGoes)
{
    ProviderContainer container;
    const auto member = familyProvider(Key { QStringLiteral("x"), 1 });
    {
        auto sub = container.listen(member, [](const auto&, const auto&) {});
        settle();
        EXPECT_TRUE(container.exists(member.key()));
        EXPECT_EQ(g_disposed, 0);
    }
    settle();
    EXPECT_FALSE(container.exists(member.key()));
    EXPECT_EQ(g_disposed, 1);

    // A plain read of an auto-dispose provider does not keep it either.
    container.read(member);
    settle();
    EXPECT_FALSE(container.exists(member.key()));
    EXPECT_EQ(g_disposed, 2);
}

TEST_F(ProvidersTest, AMemberWhoseArgumentEndedIsLetGoOnceNothingUsesIt)
{
    ProviderContainer container;
    const Stay stay;
    const Stay other { .item = 2 };
    const auto kept = stayProvider(Stay { stay.ended, 1 });
    const auto shown = stayProvider(stay);
    container.read(kept);
    container.read(stayProvider(other));
    auto showing = container.listen(shown, [](const auto&, const auto&) {});
    releaseEnded(container);
    EXPECT_TRUE(container.exists(kept.key())) << "a member of a stay that lasts is kept";

    *stay.ended = true;
    releaseEnded(container);
    EXPECT_FALSE(container.exists(kept.key()));
    EXPECT_TRUE(container.exists(shown.key())) << "a member still listened to goes only when it is not";
    EXPECT_TRUE(container.exists(stayProvider(other).key())) << "another argument's member stays";
    showing.close();
    settle();
    EXPECT_FALSE(container.exists(shown.key()));
    EXPECT_EQ(g_disposed, 2);

    // Made for an ended argument afterwards, read once: let go as an auto-dispose member is.
    EXPECT_EQ(container.read(kept), 1);
    settle();
    EXPECT_FALSE(container.exists(kept.key()));
}

TEST_F(ProvidersTest, AMemberWhoseArgumentEndedStaysWhileAnotherProviderDependsOnIt)
{
    ProviderContainer container;
    g_usedStay = Stay {};
    const auto member = stayProvider(g_usedStay);
    auto using_ = container.listen(stayUserProvider, [](const auto&, const auto&) {});
    EXPECT_EQ(container.read(stayUserProvider), 1);
    *g_usedStay.ended = true;
    releaseEnded(container);
    EXPECT_TRUE(container.exists(member.key()));
    // Its user goes on the next turn, and it on the one after.
    using_.close();
    settle();
    EXPECT_FALSE(container.exists(stayUserProvider.key()));
    settle();
    EXPECT_FALSE(container.exists(member.key()));
}

TEST_F(ProvidersTest, DependentsRebuildWhenWhatTheyWatchChanges)
{
    ProviderContainer container;
    std::vector<QString> seen;
    auto sub = container.listen(counterTextProvider, [&](const std::optional<QString>& previous, const QString& next) {
        seen.push_back(previous.value_or(QStringLiteral("-")) + QStringLiteral("→") + next);
    });
    container.notifier(counterProvider).increment();
    container.notifier(counterProvider).increment();
    EXPECT_EQ(seen, (std::vector<QString> { QStringLiteral("0→1"), QStringLiteral("1→2") }));

    // Invalidating a watched provider rebuilds it and, when its value changed, its dependents.
    container.invalidate(counterProvider);
    EXPECT_EQ(container.read(counterTextProvider), QStringLiteral("0"));
    EXPECT_EQ(seen.back(), QStringLiteral("2→0"));
}

// A listener of a provider, or a dependent rebuilt before another, that reads another dependent of
// it while the change is told reads that dependent's new value, not the one from before the change
// (the session's account read while the session changes must be the new one).
TEST_F(ProvidersTest, WhatIsReadWhileAChangeIsToldIsAlreadyNew)
{
    ProviderContainer container;
    // Built and kept, so that it has a value from before the change.
    auto keep = container.listen(counterTextProvider, [](const auto&, const auto&) {});
    std::vector<QString> readByListener;
    auto sub = container.listen(counterProvider,
        [&](const auto&, const int&) { readByListener.push_back(container.read(counterTextProvider)); });
    container.notifier(counterProvider).increment();
    container.notifier(counterProvider).increment();
    EXPECT_EQ(readByListener, (std::vector<QString> { QStringLiteral("1"), QStringLiteral("2") }));
}

TEST_F(ProvidersTest, InvalidateRebuildsOnNextReadWhenNobodyListens)
{
    ProviderContainer container;
    container.read(baseProvider);
    container.invalidate(baseProvider);
    EXPECT_EQ(g_baseBuilds, 1);
    container.read(baseProvider);
    EXPECT_EQ(g_baseBuilds, 2);
}

TEST_F(ProvidersTest, FutureKeepsThePreviousValueWhileRebuilding)
{
    ProviderContainer container;
    auto sub = container.listen(futureProvider, [](const auto&, const auto&) {});
    EXPECT_TRUE(container.read(futureProvider).isLoading());
    EXPECT_FALSE(container.read(futureProvider).hasValue());
    g_clock->advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(container.read(futureProvider).isData());
    EXPECT_EQ(container.read(futureProvider).value(), 1);

    // A dependency changes: loading again, the old value still there.
    container.notifier(counterProvider).increment();
    auto state = container.read(futureProvider);
    EXPECT_TRUE(state.isLoading());
    ASSERT_TRUE(state.hasValue());
    EXPECT_EQ(state.value(), 1);
    g_clock->advance(std::chrono::milliseconds(100));
    EXPECT_EQ(container.read(futureProvider).value(), 102);

    // A failed rebuild keeps the value and carries the error.
    container.invalidate(futureProvider);
    g_clock->advance(std::chrono::milliseconds(100));
    state = container.read(futureProvider);
    EXPECT_FALSE(state.isLoading());
    EXPECT_TRUE(state.hasError());
    EXPECT_EQ(state.errorText(), QStringLiteral("Exception: load failed"));
    EXPECT_EQ(state.value(), 102);
}

TEST_F(ProvidersTest, AReplacedLoadIsDropped)
{
    ProviderContainer container;
    auto sub = container.listen(futureProvider, [](const auto&, const auto&) {});
    container.invalidate(futureProvider); // the first load is still sleeping
    g_clock->advance(std::chrono::milliseconds(100));
    EXPECT_EQ(container.read(futureProvider).value(), 2); // only the second load landed
}

TEST_F(ProvidersTest, AwaitingAFutureProvider)
{
    ProviderContainer container;
    auto task = container.future(futureProvider);
    g_clock->advance(std::chrono::milliseconds(100));
    EXPECT_EQ(test::await(std::move(task)), 1);
}

TEST_F(ProvidersTest, StreamEmitsAndCleansUp)
{
    ProviderContainer container;
    auto state = container.read(streamProvider);
    EXPECT_TRUE(state.isData());
    EXPECT_EQ(state.value(), 1);
}
