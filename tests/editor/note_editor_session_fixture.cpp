/*
 * Helpers that bring an editor session to a chosen state and wait there while the tests move the
 * clock by hand. Text is read from the disk itself, so a test sees what was saved and not what the
 * editor shows. The longest helper builds on the others: it loads a note, takes its lane, lets one
 * save queue for that lane and leaves a second save behind the first by opening another note.
 */
#include "editor/note_editor_session_fixture.h"

#include "core/async/completion.h"
#include "core/storage/restore_pause.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/notes_providers.h"
#include "support/app_harness.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kestrine::test {

QString sessionFileText(const NotesFixture& fixture, const QString& noteId)
{
    QFile file(fixture.notesFolder() + QLatin1Char('/') + noteId + QStringLiteral(".md"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("<missing>");
    }
    return QString::fromUtf8(file.readAll());
}

void sessionLoaded(NoteEditorSession& session)
{
    // The assertion leaves only this helper, so the calling test goes on after a timeout. A load
    // that failed counts as ended too.
    ASSERT_TRUE(waitUntil([&session] { return !session.isLoading(); }, 20000));
}

void sessionSpin()
{
    // Several short passes, as handling one event can queue the next; at 5 ms each they take about
    // 100 ms at most.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

bool sessionLaneWaiters(NotesFixture& fixture, const QString& noteId, size_t count)
{
    const std::shared_ptr<NoteWriteGate> gate = fixture.container->read(noteWriteGateProvider);
    return waitUntil([&] { return gate->laneWaiters(noteId) == count; });
}

void sessionSavesEnded(NotesFixture& fixture, NoteEditorSession& session)
{
    await(session.flushSave());
    await(fixture.container->read(noteWriteGateProvider)->allHandedOverSettled());
}

KeyedAsyncLock::Guard sessionHoldLane(NotesFixture& fixture, const QString& noteId)
{
    const RestorePause::Pass pass = await(fixture.container->read(restorePauseProvider)->enter());
    return await(fixture.container->read(noteWriteGateProvider)->acquire(noteId, pass));
}

KeyedAsyncLock::Guard sessionLeaveWhileTheFirstSaveWaits(NotesFixture& fixture, NoteEditorSession& session,
    const QString& file, const QString& first, const QString& second, const QString& password)
{
    fixture.writeNoteFile(QStringLiteral("a"),
        password.isEmpty() ? file : await(fixture.container->read(noteCryptoProvider)->encrypt(file, password)));
    fixture.writeNoteFile(QStringLiteral("b"), QStringLiteral("B0\n"));
    session.open(QStringLiteral("a"), std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    // A password remembered from an earlier unlock can open the note unlocked, and then there is
    // nothing to enter.
    if (!password.isEmpty() && session.isLocked()) {
        EXPECT_EQ(await(session.unlock(password)), std::nullopt);
    }
    EXPECT_EQ(session.isDecryptedHere(), !password.isEmpty());
    // Taken after the load and before the edit, so the save that starts at 800 ms finds the lane
    // held.
    KeyedAsyncLock::Guard lane = sessionHoldLane(fixture, QStringLiteral("a"));
    EXPECT_TRUE(session.edit(first));
    fixture.clock->advance(800ms);
    // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_TRUE(sessionLaneWaiters(fixture, QStringLiteral("a"), 1)) << "the first save started and waits in the lane";
    EXPECT_TRUE(session.edit(second));
    session.open(QStringLiteral("b"), std::nullopt, test::learnerKeyOf(*fixture.container));
    return lane;
}

} // namespace kestrine::test
