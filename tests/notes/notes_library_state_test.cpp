// The notes library state on its own, over a plain host: the title lookup that a newer opening
// overtakes, and the pull and flush started 300 ms after the screen, on the clock.
#include "notes/notes_fixture.h"

#include "core/navigation/page_context.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "support/app_harness.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

TEST(NotesLibraryStateTitle, TheStoredTitleReplacesTheGivenOneOnlyForTheNoteStillOpen)
{
    NotesFixture fixture;
    fixture.addNote(QStringLiteral("a"), std::nullopt, QStringLiteral("A stored"));
    fixture.addNote(QStringLiteral("b"), std::nullopt, QStringLiteral("B stored"));
    QWidget host;
    NotesLibraryPageState state(PageContext { fixture.container.get(), nullptr, nullptr }, &host);
    QStringList titles;
    // The slot stores the title at each change signal, so a moment in which the stored title of a
    // took over would stay in the list even after b's title replaced it.
    QObject::connect(
        &state, &NotesLibraryPageState::changed, &host, [&] { titles << state._selectedDocTitle.value_or(QString()); });
    state.onSelectDoc(QStringLiteral("a"), std::nullopt, QStringLiteral("A given"));
    // Nothing is awaited between the two openings, so the lookup for a has had no wait of the test
    // in which to finish before b becomes the open note.
    state.onSelectDoc(QStringLiteral("b"), std::nullopt, QStringLiteral("B given"));
    ASSERT_TRUE(waitUntil([&] { return state._selectedDocTitle == QStringLiteral("B stored"); }));
    EXPECT_EQ(state._titleText, QStringLiteral("B stored"));
    EXPECT_FALSE(titles.contains(QStringLiteral("A stored")));
}

TEST(NotesLibraryStateSync, PullsAndFlushes300msAfterTheScreenOnce)
{
    NotesFixture fixture(signedInSession());
    QWidget host;
    NotesLibraryPageState state(PageContext { fixture.container.get(), nullptr, nullptr }, &host);
    state.triggerInitialSync();
    state.triggerInitialSync();
    EXPECT_TRUE(state._initialSyncTriggered);
    fixture.clock->advance(299ms);
    // At 299 ms the clock is one millisecond short of the delay. Queued events are run first, so
    // an empty request list means that no work was started, not that it is still waiting in the
    // queue.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixture.stub.requests().empty());
    fixture.clock->advance(1ms);
    EXPECT_TRUE(waitUntil([&] { return !fixture.stub.requests().empty(); }));
}

TEST(NotesLibraryStateSync, AScreenClosedWithinTheDelayStartsNothing)
{
    NotesFixture fixture(signedInSession());
    {
        // The inner block destroys the state and then its host at 100 ms, while the fixture and
        // its clock live on. Advancing a further 1000 ms passes the 300 ms mark with the screen
        // gone.
        QWidget host;
        NotesLibraryPageState state(PageContext { fixture.container.get(), nullptr, nullptr }, &host);
        state.triggerInitialSync();
        fixture.clock->advance(100ms);
    }
    fixture.clock->advance(1000ms);
    // Several rounds are run because handling one event may post another.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(fixture.stub.requests().empty());
}

} // namespace
