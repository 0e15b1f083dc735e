// The note behind the editor: the save after a burst of changes, pending saves written on a switch
// and on disposal, the unlock registry's 30 minutes, saves of a decrypted note under its own salt, and
// outside writes that win (the pushes: note_editor_push_test.cpp).
#include "sync/sync_fixture.h"

#include "editor/note_editor_session_fixture.h"

#include "core/async/completion.h"
#include "core/providers/clock_provider.h"
#include "core/storage/restore_pause.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/library/note_lock_work.h"
#include "features/quickcapture/domain/shoot_text.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "support/app_harness.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

class NoteEditorSessionTest : public ::testing::Test {
protected:
    // The local learner's editor: what comes from the service is asked for by the tests of a member
    // below.
    NotesFixture fixture { SessionSnapshot::local() };

    // Note "s", whose text "secret" is locked with the password "pw": the file's envelope.
    QString writeLockedNote()
    {
        const QString envelope = await(
            fixture.container->read(noteCryptoProvider)->encrypt(QStringLiteral("secret"), QStringLiteral("pw")));
        fixture.writeNoteFile(QStringLiteral("s"), envelope);
        return envelope;
    }
};

TEST_F(NoteEditorSessionTest, WritesOnce800MillisecondsAfterTheLastChange)
{
    fixture.writeNoteFile(QStringLiteral("n1"), QStringLiteral("hello"));
    NoteEditorSession session(fixture.container.get());
    session.open(QStringLiteral("n1"), std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    EXPECT_EQ(session.content(), QStringLiteral("hello"));
    for (const QString& text : { QStringLiteral("hello a"), QStringLiteral("hello ab"), QStringLiteral("hello abc") }) {
        ASSERT_TRUE(session.edit(text));
        fixture.clock->advance(300ms);
        sessionSpin();
        EXPECT_EQ(sessionFileText(fixture, QStringLiteral("n1")), QStringLiteral("hello"));
    }
    fixture.clock->advance(499ms);
    sessionSpin();
    EXPECT_EQ(sessionFileText(fixture, QStringLiteral("n1")), QStringLiteral("hello"));
    fixture.clock->advance(1ms);
    EXPECT_TRUE(
        waitUntil([&] { return sessionFileText(fixture, QStringLiteral("n1")) == QStringLiteral("hello abc"); }));
    EXPECT_FALSE(session.isSavePending());
}

TEST_F(NoteEditorSessionTest, MissingFileOpensEmptyForTheLocalLearnerWithoutARow)
{
    NoteEditorSession session(fixture.container.get());
    bool preview = true;
    QObject::connect(&session, &NoteEditorSession::contentReplaced, &session, [&preview](bool p) { preview = p; });
    session.open(QStringLiteral("absent"), std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    EXPECT_EQ(session.content(), QString());
    EXPECT_FALSE(preview);
    EXPECT_TRUE(await(fixture.db->select<ArticlesTable>()).empty());
}

TEST_F(NoteEditorSessionTest, PendingSaveIsWrittenOnSwitchAndOnDisposalToItsOwnNote)
{
    fixture.writeNoteFile(QStringLiteral("a"), QStringLiteral("A"));
    fixture.writeNoteFile(QStringLiteral("b"), QStringLiteral("B"));
    {
        NoteEditorSession session(fixture.container.get());
        session.open(QStringLiteral("a"), std::nullopt, test::learnerKeyOf(*fixture.container));
        sessionLoaded(session);
        ASSERT_TRUE(session.edit(QStringLiteral("A edited")));
        // A quick switch through another note: only the last one is shown.
        session.open(QStringLiteral("absent"), std::nullopt, test::learnerKeyOf(*fixture.container));
        session.open(QStringLiteral("b"), std::nullopt, test::learnerKeyOf(*fixture.container));
        EXPECT_TRUE(
            waitUntil([&] { return sessionFileText(fixture, QStringLiteral("a")) == QStringLiteral("A edited"); }));
        sessionLoaded(session);
        EXPECT_EQ(session.content(), QStringLiteral("B"));
        // The old timer must not write A's text under B.
        fixture.clock->advance(2s);
        sessionSpin();
        EXPECT_EQ(sessionFileText(fixture, QStringLiteral("b")), QStringLiteral("B"));
        ASSERT_TRUE(session.edit(QStringLiteral("B edited")));
    }
    EXPECT_TRUE(waitUntil([&] { return sessionFileText(fixture, QStringLiteral("b")) == QStringLiteral("B edited"); }));
    EXPECT_EQ(sessionFileText(fixture, QStringLiteral("a")), QStringLiteral("A edited"));
}

TEST_F(NoteEditorSessionTest, UnlockCountsThirtyMinutesToTheMillisecond)
{
    const auto registry = fixture.container->read(noteUnlockRegistryProvider);
    registry->remember(QStringLiteral("n"), QStringLiteral("pw"), QByteArray("salt"));
    fixture.clock->advance(std::chrono::milliseconds(NoteUnlockRegistry::kValidMs - 1));
    EXPECT_EQ(registry->validPassword(QStringLiteral("n")), QStringLiteral("pw"));
    fixture.clock->advance(1ms);
    EXPECT_FALSE(registry->isValid(QStringLiteral("n")));
    EXPECT_EQ(registry->size(), 0) << "the password is dropped when its time runs out";
}

TEST_F(NoteEditorSessionTest, OpensUnlockedWithinTheWindowAndLockedAfterIt)
{
    const QString envelope = writeLockedNote();
    {
        NoteEditorSession session(fixture.container.get());
        session.open(QStringLiteral("s"), std::nullopt, test::learnerKeyOf(*fixture.container));
        sessionLoaded(session);
        EXPECT_TRUE(session.isLocked());
        EXPECT_FALSE(session.edit(QStringLiteral("x"))) << "a locked note refuses writes";
        EXPECT_EQ(await(session.unlock(QStringLiteral("wrong"))), QStringLiteral("密钥不正确或内容已损坏"))
            << "the dialogs' sentence, never the exception's class";
        EXPECT_TRUE(session.isLocked());
        EXPECT_EQ(await(session.unlock(QStringLiteral("pw"))), std::nullopt);
        EXPECT_EQ(session.content(), QStringLiteral("secret"));
    }
    fixture.clock->advance(std::chrono::milliseconds(NoteUnlockRegistry::kValidMs - 1));
    {
        NoteEditorSession session(fixture.container.get());
        session.open(QStringLiteral("s"), std::nullopt, test::learnerKeyOf(*fixture.container));
        sessionLoaded(session);
        EXPECT_FALSE(session.isLocked());
        EXPECT_EQ(session.content(), QStringLiteral("secret"));
    }
    fixture.clock->advance(1ms);
    NoteEditorSession late(fixture.container.get());
    late.open(QStringLiteral("s"), std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(late);
    EXPECT_TRUE(late.isLocked());
    EXPECT_EQ(sessionFileText(fixture, QStringLiteral("s")), envelope) << "nothing of it was written";
}

TEST_F(NoteEditorSessionTest, ToldOfAnotherLearnerItKeepsWhatWasTypedAndOpensTheNoteLocked)
{
    const QString envelope = writeLockedNote();
    NoteEditorSession session(fixture.container.get());
    session.open(QStringLiteral("s"), std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    ASSERT_EQ(await(session.unlock(QStringLiteral("pw"))), std::nullopt);
    ASSERT_TRUE(session.edit(QStringLiteral("secret, typed")));
    // Another learner uses the application: the passwords entered go with the change, and the screen
    // tells its session.
    fixture.container->read(noteUnlockRegistryProvider)->clear();
    session.followLearner(test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    EXPECT_TRUE(session.isLocked()) << "the note stays open unlocked for the next learner";
    EXPECT_FALSE(session.content().contains(QStringLiteral("secret"))) << session.content().toStdString();
    // What was typed is written under the key, never as plain text.
    fixture.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([&] { return sessionFileText(fixture, QStringLiteral("s")) != envelope; }));
    const QString written = sessionFileText(fixture, QStringLiteral("s"));
    EXPECT_TRUE(NoteCrypto::isEnvelope(written));
    EXPECT_EQ(await(fixture.container->read(noteCryptoProvider)->decrypt(written, QStringLiteral("pw"))),
        QStringLiteral("secret, typed"));
}

TEST_F(NoteEditorSessionTest, SaveAfterTheWindowEncryptsWithTheNotesSalt)
{
    const QString envelope = writeLockedNote();
    const QByteArray salt = NoteCrypto::extractSalt(envelope);
    NoteEditorSession session(fixture.container.get());
    session.open(QStringLiteral("s"), std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    ASSERT_EQ(await(session.unlock(QStringLiteral("pw"))), std::nullopt);
    fixture.clock->advance(40min);
    EXPECT_EQ(fixture.container->read(noteUnlockRegistryProvider)->size(), 0);
    ASSERT_TRUE(session.edit(QStringLiteral("secret, edited")));
    fixture.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([&] { return sessionFileText(fixture, QStringLiteral("s")) != envelope; }));
    const QString written = sessionFileText(fixture, QStringLiteral("s"));
    EXPECT_TRUE(NoteCrypto::isEnvelope(written));
    EXPECT_EQ(NoteCrypto::extractSalt(written), salt);
    EXPECT_EQ(await(fixture.container->read(noteCryptoProvider)->decrypt(written, QStringLiteral("pw"))),
        QStringLiteral("secret, edited"));
}

TEST_F(NoteEditorSessionTest, LockFromOutsideNeverLeavesPlainTextOnDisk)
{
    fixture.writeNoteFile(QStringLiteral("n"), QStringLiteral("plain"));
    NoteEditorSession session(fixture.container.get());
    session.open(QStringLiteral("n"), std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    const qint64 loadedRevision = fixture.container->read(noteWriteGateProvider)->revision(QStringLiteral("n"));
    ASSERT_TRUE(session.edit(QStringLiteral("plain, edited")));
    const QString folder = fixture.notesFolder();
    const std::shared_ptr<NoteCrypto> crypto = fixture.container->read(noteCryptoProvider);
    await(session.applyOutsideWrite([folder, crypto]() -> QCoro::Task<> {
        const LocalNoteFileStore store(folder);
        const std::optional<QString> text = co_await store.read(QStringLiteral("n"));
        const QString locked = co_await crypto->encrypt(text.value_or(QString()), QStringLiteral("pw"));
        co_await store.save(QStringLiteral("n"), locked);
    }));
    sessionLoaded(session);
    EXPECT_TRUE(session.isLocked());
    const QString onDisk = sessionFileText(fixture, QStringLiteral("n"));
    ASSERT_TRUE(NoteCrypto::isEnvelope(onDisk));
    EXPECT_EQ(await(fixture.container->read(noteCryptoProvider)->decrypt(onDisk, QStringLiteral("pw"))),
        QStringLiteral("plain, edited"))
        << "the pending edit was written before the lock";
    // A save made for the text before the lock is dropped; later timers write nothing plain.
    EXPECT_EQ(await(writeNoteSave(fixture.container.get(),
                        NoteSaveRequest { .noteId = QStringLiteral("n"),
                            .text = QStringLiteral("plain"),
                            .revision = loadedRevision,
                            .base = QStringLiteral("plain") }))
                  .kind,
        NoteSaveOutcome::Kind::Stale);
    session.scheduleSave();
    fixture.clock->advance(5s);
    // Every save the timers started has ended once the session's saves are flushed.
    await(session.flushSave());
    EXPECT_EQ(sessionFileText(fixture, QStringLiteral("n")), onDisk);
}

TEST_F(NoteEditorSessionTest, TitleEditFromOutsideIsNotUndoneByTheNextSave)
{
    fixture.writeNoteFile(QStringLiteral("n"), QStringLiteral("# Old\nbody"));
    NoteEditorSession session(fixture.container.get());
    session.open(QStringLiteral("n"), std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    ASSERT_TRUE(session.edit(QStringLiteral("# Old\nbody more")));
    const QString folder = fixture.notesFolder();
    await(session.applyOutsideWrite([folder]() -> QCoro::Task<> {
        const LocalNoteFileStore store(folder);
        QString text = (co_await store.read(QStringLiteral("n"))).value_or(QString());
        text.replace(0, text.indexOf(QLatin1Char('\n')), QStringLiteral("# New"));
        co_await store.save(QStringLiteral("n"), text);
    }));
    sessionLoaded(session);
    EXPECT_EQ(session.content(), QStringLiteral("# New\nbody more"));
    ASSERT_TRUE(session.edit(session.content() + QStringLiteral("!")));
    fixture.clock->advance(800ms);
    EXPECT_TRUE(waitUntil(
        [&] { return sessionFileText(fixture, QStringLiteral("n")) == QStringLiteral("# New\nbody more!"); }));
}

TEST_F(NoteEditorSessionTest, ACaptureIntoTheOpenNoteIsTakenUpAndNeverWrittenOver)
{
    const std::shared_ptr<ShootStore> store = fixture.value(shootStoreProvider);
    const QDateTime morning(QDate(2026, 3, 5), QTime(8, 0));
    const QString day = await(store->captureImage(std::nullopt, QByteArrayLiteral("jpg"), ShootMode::dailyMerge,
                                  morning, ShootStyle::english, QStringLiteral("-1")))
                            .docId;
    NoteEditorSession session(fixture.container.get());
    session.open(day, std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    const QString first = session.content();
    ASSERT_TRUE(session.edit(QStringLiteral("typed\n") + first)) << "typing waits for its save";

    const QString second = shootPhotoName(day, morning.addSecs(60));
    ASSERT_EQ(await(store->captureImage(std::nullopt, QByteArrayLiteral("jpg"), ShootMode::dailyMerge,
                        morning.addSecs(60), ShootStyle::english, QStringLiteral("-1")))
                  .docId,
        day);
    EXPECT_TRUE(session.content().startsWith(QStringLiteral("typed\n"))) << "the typing was written first";
    EXPECT_TRUE(session.content().contains(QStringLiteral("![") + second + QLatin1Char(']')))
        << "the editor holds the captured photo";
    EXPECT_EQ(sessionFileText(fixture, day), session.content());
    EXPECT_FALSE(session.isSavePending());

    ASSERT_TRUE(session.edit(session.content() + QStringLiteral("more")));
    fixture.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([&] { return sessionFileText(fixture, day).endsWith(QStringLiteral("more")); }));
    EXPECT_TRUE(sessionFileText(fixture, day).contains(second)) << "the next save keeps the photo line";
}

TEST_F(NoteEditorSessionTest, AFailedSaveStaysPendingAndIsWrittenOnceTheFileCanBe)
{
    fixture.writeNoteFile(QStringLiteral("a"), QStringLiteral("A"));
    fixture.writeNoteFile(QStringLiteral("b"), QStringLiteral("B"));
    const QString path = fixture.notesFolder() + QStringLiteral("/a.md");
    const auto breakFile = [&] {
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkpath(path)) << "a folder in the note's place: no file can be written there";
    };
    const auto mendFile = [&](const QString& text) {
        ASSERT_TRUE(QDir(path).removeRecursively());
        fixture.writeNoteFile(QStringLiteral("a"), text);
    };
    NoteEditorSession session(fixture.container.get());
    session.open(QStringLiteral("a"), std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    breakFile();
    ASSERT_TRUE(session.edit(QStringLiteral("A 1")));
    fixture.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([&] { return session.saveError().has_value(); }));
    EXPECT_TRUE(session.isSavePending()) << "the text is still to be written";
    EXPECT_EQ(session.content(), QStringLiteral("A 1"));

    // The next save trigger tries again; the file can be written by then.
    mendFile(QStringLiteral("A"));
    ASSERT_TRUE(session.edit(QStringLiteral("A 12")));
    fixture.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([&] { return sessionFileText(fixture, QStringLiteral("a")) == QStringLiteral("A 12"); }));
    EXPECT_TRUE(waitUntil([&] { return !session.saveError(); }));

    // A switch tries again; what still cannot be written waits for the note to be opened again.
    breakFile();
    ASSERT_TRUE(session.edit(QStringLiteral("A 123")));
    fixture.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([&] { return session.saveError().has_value(); }));
    session.open(QStringLiteral("b"), std::nullopt, test::learnerKeyOf(*fixture.container));
    const std::shared_ptr<NoteWriteGate> gate = fixture.container->read(noteWriteGateProvider);
    ASSERT_TRUE(waitUntil([&] { return gate->hasUnsaved(QStringLiteral("a")); }));
    sessionLoaded(session);
    mendFile(QStringLiteral("A 12"));
    session.open(QStringLiteral("a"), std::nullopt, test::learnerKeyOf(*fixture.container));
    ASSERT_TRUE(waitUntil([&] { return !session.isLoading() && session.content() == QStringLiteral("A 123"); }));
    EXPECT_TRUE(session.isSavePending());
    fixture.clock->advance(800ms);
    EXPECT_TRUE(waitUntil([&] { return sessionFileText(fixture, QStringLiteral("a")) == QStringLiteral("A 123"); }));
}

// The note is removed while the row the load makes for it still waits for the database (behind
// another writer, as on a busy machine): nothing of it comes back, neither its text nor a row
// that would list the removed note again.
TEST_F(NoteEditorSessionTest, ARemovedNoteClosesUnsavedAndIsNeverWrittenBack)
{
    fixture.writeNoteFile(QStringLiteral("n"), QStringLiteral("text"));
    const QString folder = fixture.notesFolder();
    Completion<> release;
    auto holding = [&release](Executor&) -> QCoro::Task<> { co_await release; };
    QCoro::Task<> held = fixture.db->transaction(holding);
    ASSERT_TRUE(waitUntil([&release] { return release.hasWaiters(); }));
    {
        NoteEditorSession session(fixture.container.get());
        session.open(QStringLiteral("n"), std::nullopt, test::learnerKeyOf(*fixture.container));
        sessionLoaded(session);
        ASSERT_TRUE(waitUntil([&] { return fixture.db->waitingForTransaction() == 1; }))
            << "the load looks for the note's row";
        ASSERT_TRUE(session.edit(QStringLiteral("text typed")));
        await(fixture.container->read(noteWriteGateProvider)->removeFromOutside(QStringLiteral("n"), [folder]() {
            return LocalNoteFileStore(folder).remove(QStringLiteral("n"));
        }));
        EXPECT_TRUE(session.isClosed());
        EXPECT_FALSE(session.isSavePending());
        EXPECT_FALSE(session.edit(QStringLiteral("text typed again"))) << "the next keystroke is refused";
        fixture.clock->advance(10s);
        sessionSpin();
    }
    release.complete();
    await(std::move(held));
    // The load's lookup answers first (it waited first); whatever it writes next is queued before
    // the second read.
    await(fixture.db->select<ArticlesTable>());
    sessionSpin();
    EXPECT_EQ(sessionFileText(fixture, QStringLiteral("n")), QStringLiteral("<missing>"));
    EXPECT_TRUE(await(fixture.db->select<ArticlesTable>()).empty());
}

// A text written from outside without the editor's save first, as the pull writes a note's text
// (a missing file, or one whose save still waits): the typing and the written text are merged,
// and what ends in the editor is what ends on disk, never the editor's text before the write.
TEST_F(NoteEditorSessionTest, AWriteWhileTypingWaitsEndsMergedInTheEditorAndOnDisk)
{
    struct Case {
        const char* name;
        std::optional<QString> file;
        QString typed;
        QString written;
        QString merged;
    };
    const Case cases[] = {
        { "a renamed title and a card around the typing", QStringLiteral("# Old\n\nparagraph one\n\nparagraph two\n"),
            QStringLiteral("# Old\n\nparagraph one, edited\n\nparagraph two\n"),
            QStringLiteral("# New\n\nparagraph one\n\nparagraph two\n\n:::card translation\n\n译文\n\n:::\n"),
            QStringLiteral("# New\n\nparagraph one, edited\n\nparagraph two\n\n:::card translation\n\n译文\n\n:::\n") },
        { "a note opened empty before its text came", std::nullopt, QStringLiteral("typed"),
            QStringLiteral("# Server\n\nbody\n"), QStringLiteral("typed\n# Server\n\nbody\n") },
    };
    const QString folder = fixture.notesFolder();
    const std::shared_ptr<NoteWriteGate> gate = fixture.container->read(noteWriteGateProvider);
    int index = 0;
    for (const Case& c : cases) {
        const QString noteId = QStringLiteral("w%1").arg(++index);
        if (c.file) {
            fixture.writeNoteFile(noteId, *c.file);
        }
        NoteEditorSession session(fixture.container.get());
        session.open(noteId, std::nullopt, test::learnerKeyOf(*fixture.container));
        sessionLoaded(session);
        ASSERT_TRUE(session.edit(c.typed)) << c.name;
        const QString written = c.written;
        {
            // As the pull writes: holding a pass of the restore pause, so the editor merges.
            const RestorePause::Pass pass = await(fixture.container->read(restorePauseProvider)->enter());
            await(gate->writeFromOutside(
                noteId, [folder, noteId, written]() { return LocalNoteFileStore(folder).save(noteId, written); },
                pass));
        }
        ASSERT_TRUE(waitUntil([&] { return !session.isHeldOutside(); })) << c.name;
        EXPECT_EQ(session.content(), c.merged) << c.name;
        fixture.clock->advance(800ms);
        EXPECT_TRUE(waitUntil([&] { return sessionFileText(fixture, noteId) == c.merged; }))
            << c.name << ": " << sessionFileText(fixture, noteId).toStdString();
        fixture.clock->advance(5s);
        sessionSpin();
        EXPECT_EQ(sessionFileText(fixture, noteId), c.merged) << c.name;
        EXPECT_EQ(session.content(), c.merged) << c.name;
    }
}

// The note came locked from outside (a key this editor was not handed) while the typing waited: it
// shows locked, and the typing is merged in once the learner unlocks it here, then saved locked.
TEST_F(NoteEditorSessionTest, TypingWaitingWhenTheNoteComesLockedIsMergedInAfterTheUnlock)
{
    NoteEditorSession session(fixture.container.get());
    session.open(QStringLiteral("k"), std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    ASSERT_TRUE(session.edit(QStringLiteral("typed")));
    const std::shared_ptr<NoteCrypto> crypto = fixture.container->read(noteCryptoProvider);
    const QString envelope = await(crypto->encrypt(QStringLiteral("# Locked\nbody\n"), QStringLiteral("pw")));
    const QString folder = fixture.notesFolder();
    {
        const RestorePause::Pass pass = await(fixture.container->read(restorePauseProvider)->enter());
        await(fixture.container->read(noteWriteGateProvider)
                  ->writeFromOutside(
                      QStringLiteral("k"),
                      [folder, envelope]() { return LocalNoteFileStore(folder).save(QStringLiteral("k"), envelope); },
                      pass));
    }
    ASSERT_TRUE(waitUntil([&] { return session.isLocked(); }));
    EXPECT_EQ(sessionFileText(fixture, QStringLiteral("k")), envelope);

    EXPECT_EQ(await(session.unlock(QStringLiteral("pw"))), std::nullopt);
    const QString merged = QStringLiteral("typed\n# Locked\nbody\n");
    EXPECT_EQ(session.content(), merged);
    EXPECT_FALSE(session.saveError().has_value()) << "nothing failed";
    fixture.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([&] { return sessionFileText(fixture, QStringLiteral("k")) != envelope; }));
    const QString written = sessionFileText(fixture, QStringLiteral("k"));
    ASSERT_TRUE(NoteCrypto::isEnvelope(written)) << "saved locked, under the note's own key";
    EXPECT_EQ(await(crypto->decrypt(written, QStringLiteral("pw"))), merged);
}

// Leaving a note while its saves are still on their way: the note's newest text belongs to the
// gate from that moment, so opening the note again shows it (the first save held in its lane, so the
// reopened load comes before the save made on leaving), and the next keystroke never writes an older
// text over it.
TEST_F(NoteEditorSessionTest, ANoteOpenedAgainBeforeItsLeavingSaveShowsAndKeepsEveryLine)
{
    NoteEditorSession session(fixture.container.get());
    KeyedAsyncLock::Guard lane = sessionLeaveWhileTheFirstSaveWaits(
        fixture, session, QStringLiteral("A0\n"), QStringLiteral("A0\nA1\n"), QStringLiteral("A0\nA1\nA2\n"));
    session.open(QStringLiteral("a"), std::nullopt, test::learnerKeyOf(*fixture.container));
    lane.release();
    ASSERT_TRUE(waitUntil([&] { return !session.isLoading(); }));
    EXPECT_EQ(session.content(), QStringLiteral("A0\nA1\nA2\n"));
    ASSERT_TRUE(session.edit(session.content() + QStringLiteral("A3\n")));
    fixture.clock->advance(800ms);
    EXPECT_TRUE(waitUntil([&] {
        return sessionFileText(fixture, QStringLiteral("a")) == QStringLiteral("A0\nA1\nA2\nA3\n");
    })) << sessionFileText(fixture, QStringLiteral("a")).toStdString();
    // Any save still due comes due, and every save started has ended: none wrote an older text.
    fixture.clock->advance(5s);
    sessionSavesEnded(fixture, session);
    EXPECT_EQ(sessionFileText(fixture, QStringLiteral("a")), QStringLiteral("A0\nA1\nA2\nA3\n"));
    EXPECT_EQ(session.content(), QStringLiteral("A0\nA1\nA2\nA3\n"));
}

// Quick switches between two notes with a line typed on each visit, some saves started and some
// still pending when the note is left, and on some visits the note's lane held by another writer, so
// the note is left while its save waits and opened again before that save could land: every line
// ends in its note, on screen and on disk.
TEST_F(NoteEditorSessionTest, QuickSwitchesWithTypingLoseNoLine)
{
    const QString notes[2] = { QStringLiteral("a"), QStringLiteral("b") };
    QString expected[2] = { QStringLiteral("A0\n"), QStringLiteral("B0\n") };
    fixture.writeNoteFile(notes[0], expected[0]);
    fixture.writeNoteFile(notes[1], expected[1]);
    NoteEditorSession session(fixture.container.get());
    // The lane of one note, held from a visit to it until it is opened again.
    std::optional<KeyedAsyncLock::Guard> held;
    int heldNote = -1;
    for (int visit = 0; visit < 12; ++visit) {
        const int which = visit % 2;
        session.open(notes[which], std::nullopt, test::learnerKeyOf(*fixture.container));
        if (held && heldNote == which) {
            // Opened again while the saves of its last visit still wait: the lane goes only now.
            held.reset();
        }
        sessionLoaded(session);
        ASSERT_EQ(session.content(), expected[which]) << "visit " << visit;
        if (visit % 4 == 0) {
            held.emplace(sessionHoldLane(fixture, notes[which]));
            heldNote = which;
        }
        expected[which] += QStringLiteral("line %1\n").arg(visit);
        ASSERT_TRUE(session.edit(expected[which]));
        if (visit % 3 != 2) {
            // The save starts; the next line goes on while it is on its way.
            fixture.clock->advance(800ms);
            expected[which] += QStringLiteral("more %1\n").arg(visit);
            ASSERT_TRUE(session.edit(expected[which]));
        }
        if (held && heldNote == which) {
            ASSERT_NE(sessionFileText(fixture, notes[which]), expected[which]) << "nothing of this visit landed";
        }
    }
    session.open(notes[0], std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    EXPECT_EQ(session.content(), expected[0]);
    sessionSavesEnded(fixture, session);
    for (int which = 0; which < 2; ++which) {
        EXPECT_EQ(sessionFileText(fixture, notes[which]), expected[which]);
    }
}

// A save made on leaving that meets a write from outside (the title renamed from the library, the
// note locked there, or a locked note the session had unlocked written again under its key) merges
// with it as an open editor does, against the text the note held once the visit's earlier save
// landed: the file keeps the outside change and every typed line, none twice.
TEST_F(NoteEditorSessionTest, ALeavingSaveThatMeetsAnOutsideWriteMergesWithIt)
{
    enum class Outside { Rename, Lock, RenameLocked };
    struct Case {
        const char* name;
        Outside outside;
        // The file, the text of the first save, the text left with.
        QString file;
        QString first;
        QString left;
        // The file at the end (unlocked with "pw" for a lock and a locked note).
        QString merged;
    };
    const Case cases[] = {
        { "a rename after whole lines typed", Outside::Rename, QStringLiteral("# Old\nbody\n"),
            QStringLiteral("# Old\nbody\nline 1\n"), QStringLiteral("# Old\nbody\nline 1\nline 2\n"),
            QStringLiteral("# New\nbody\nline 1\nline 2\n") },
        { "a rename after the first save changed a line", Outside::Rename, QStringLiteral("# Old\nx"),
            QStringLiteral("# Old\nx1"), QStringLiteral("# Old\nx1\nx2"), QStringLiteral("# New\nx1\nx2") },
        { "a lock after the first save changed a line typed on since", Outside::Lock, QStringLiteral("# Old\nx"),
            QStringLiteral("# Old\nx1"), QStringLiteral("# Old\nx12"), QStringLiteral("# Old\nx12") },
        { "a locked note renamed under its key after whole lines typed", Outside::RenameLocked,
            QStringLiteral("# Old\nbody\n"), QStringLiteral("# Old\nbody\nline 1\n"),
            QStringLiteral("# Old\nbody\nline 1\nline 2\n"), QStringLiteral("# New\nbody\nline 1\nline 2\n") },
    };
    const std::shared_ptr<NoteWriteGate> gate = fixture.container->read(noteWriteGateProvider);
    const std::shared_ptr<NoteCrypto> crypto = fixture.container->read(noteCryptoProvider);
    const QString folder = fixture.notesFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteEditorSession session(fixture.container.get());
        const bool lockedFirst = c.outside == Outside::RenameLocked;
        KeyedAsyncLock::Guard lane = sessionLeaveWhileTheFirstSaveWaits(
            fixture, session, c.file, c.first, c.left, lockedFirst ? QStringLiteral("pw") : QString());
        sessionLoaded(session);
        std::optional<QCoro::Task<>> writing;
        if (c.outside == Outside::Lock) {
            writing.emplace(lockNoteWithPassword(fixture.container.get(), test::learnerGuardOf(*fixture.container),
                QStringLiteral("a"), QStringLiteral("pw")));
        } else {
            // The title renamed in the file; a locked one is written again under its own key.
            writing.emplace(writeNoteFromOutside(
                fixture.container.get(), QStringLiteral("a"), [folder, crypto, lockedFirst]() -> QCoro::Task<> {
                    const LocalNoteFileStore store(folder);
                    const QString file = (co_await store.read(QStringLiteral("a"))).value_or(QString());
                    QString text = lockedFirst ? co_await crypto->decrypt(file, QStringLiteral("pw")) : file;
                    text.replace(0, text.indexOf(QLatin1Char('\n')), QStringLiteral("# New"));
                    if (lockedFirst) {
                        text = co_await crypto->encrypt(text, QStringLiteral("pw"), NoteCrypto::extractSalt(file));
                    }
                    co_await store.save(QStringLiteral("a"), text);
                }));
        }
        // The outside write waits in the lane behind the first save; the save made on leaving waits
        // behind the first save in the session's chain, so it comes after the outside write.
        ASSERT_TRUE(sessionLaneWaiters(fixture, QStringLiteral("a"), 2));
        lane.release();
        await(std::move(*writing));
        await(gate->handedOverSettled(QStringLiteral("a")));
        QString onDisk = sessionFileText(fixture, QStringLiteral("a"));
        if (c.outside != Outside::Rename) {
            ASSERT_TRUE(NoteCrypto::isEnvelope(onDisk)) << onDisk.toStdString();
            onDisk = await(crypto->decrypt(onDisk, QStringLiteral("pw")));
        }
        EXPECT_EQ(onDisk, c.merged);
        EXPECT_TRUE(gate->unwrittenTexts().empty()) << "nothing is left waiting";
    }
}

// A save made on leaving that finds the note locked meanwhile under a key it lacks (here by a write
// from elsewhere) cannot write: it fails as a save does, so the learner is told at once and the close
// asks about it, and the text waits with the gate until the note is unlocked in an editor.
TEST_F(NoteEditorSessionTest, ALeavingSaveThatFindsTheNoteLockedElsewhereFailsAndSaysSo)
{
    const std::shared_ptr<NoteWriteGate> gate = fixture.container->read(noteWriteGateProvider);
    NoteEditorSession session(fixture.container.get());
    QSignalSpy warned(&session, &NoteEditorSession::leftUnwritten);
    KeyedAsyncLock::Guard lane = sessionLeaveWhileTheFirstSaveWaits(
        fixture, session, QStringLiteral("A0\n"), QStringLiteral("A0\nA1\n"), QStringLiteral("A0\nA1\nA2\n"));
    const QString envelope
        = await(fixture.container->read(noteCryptoProvider)->encrypt(QStringLiteral("locked\n"), QStringLiteral("pw")));
    const QString folder = fixture.notesFolder();
    QCoro::Task<> locking = writeNoteFromOutside(fixture.container.get(), QStringLiteral("a"),
        [folder, envelope]() { return LocalNoteFileStore(folder).save(QStringLiteral("a"), envelope); });
    ASSERT_TRUE(sessionLaneWaiters(fixture, QStringLiteral("a"), 2));
    lane.release();
    await(std::move(locking));
    ASSERT_TRUE(waitUntil([&] { return warned.count() == 1; }));
    EXPECT_EQ(warned.front().front().toString(), QStringLiteral("a"));
    EXPECT_TRUE(gate->hasFailedSaves()) << "the close asks about it";
    const auto texts = gate->unwrittenTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts.front().first, QStringLiteral("a"));
    EXPECT_EQ(texts.front().second.text, QStringLiteral("A0\nA1\nA2\n"));
    EXPECT_EQ(texts.front().second.error, QStringLiteral("笔记已在别处加密，修改已保留，解锁后合并"));
    EXPECT_EQ(sessionFileText(fixture, QStringLiteral("a")), envelope);
}

// The program ends while a lock replaces the service copy of the note's text (its row is being read):
// the lock ends there, touching nothing of the container that is gone, and the note stays locked.
TEST_F(NoteEditorSessionTest, ALockWhoseContainerGoesWhileItsCopyIsReplacedEndsThere)
{
    fixture.writeNoteFile(QStringLiteral("a"), QStringLiteral("# A\nsecret"));
    fixture.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .fileName = std::optional<QString>(QStringLiteral("a.md")),
            .syncId = std::optional<QString>(QStringLiteral("a")) }));
    const QString file = fixture.notesFolder() + QStringLiteral("/a.md");
    const int refreshes = fixture.container->read(notesRefreshCounter);
    Completion<> release;
    auto holding = [&release](Executor&) -> QCoro::Task<> { co_await release; };
    QCoro::Task<> held = fixture.db->transaction(holding);
    QCoro::Task<> locking = lockNoteWithPassword(
        fixture.container.get(), test::learnerGuardOf(*fixture.container), QStringLiteral("a"), QStringLiteral("pw"));
    // Raised as the file is written, just before the row of the note is asked for.
    ASSERT_TRUE(waitUntil([&] { return fixture.container->read(notesRefreshCounter) == refreshes + 1; }));
    fixture.container.reset();
    release.complete();
    await(std::move(held));
    await(std::move(locking));
    QFile locked(file);
    ASSERT_TRUE(locked.open(QIODevice::ReadOnly));
    EXPECT_TRUE(NoteCrypto::isEnvelope(QString::fromUtf8(locked.readAll())));
}
} // namespace
