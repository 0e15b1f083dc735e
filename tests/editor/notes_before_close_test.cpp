// Closing the program while a note's text cannot be written: the close asks first ("保存失败":
// 重试 / 不保存退出 / 取消), an end that asks nobody keeps the text in the recovery folder (a locked
// note's under its own key), and the next run offers it back when the note opens. Real files under a
// temporary storage root; the note's file is made unwritable by a folder in its place.
#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/json/json.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/storage_providers.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/editor/notes_before_close.h"
#include "features/notes/presentation/library/note_lock_work.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "platform/ending_without_asking.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"

#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <optional>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

const QString kNote = QStringLiteral("n");
const QString kTyped = QStringLiteral("# Title\nBefore Unsaved at quit.");

// One run of the program over a storage root that outlives it (the next start is a new run).
class CloseRun {
public:
    explicit CloseRun(const TemporaryStorage& storage, QSize size = QSize(1280, 720))
        : harness(
            { storage.override(), clockProvider.overrideWithValue(clock), fixedSession(SessionSnapshot::local()) },
            size)
    {
    }
    ~CloseRun()
    {
        delete view.data();
        delete session.data();
        // The editor's last attempt on the way out ends with the run, before the next one starts.
        for (int turn = 0; turn < 10; ++turn) {
            QCoreApplication::processEvents();
            QThreadPool::globalInstance()->waitForDone();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ProviderContainer& container() { return harness.container(); }
    QString notesFolder() { return await(container().read(appPathsProvider)->notes()); }
    QString notePath() { return notesFolder() + QStringLiteral("/n.md"); }
    QString recoveryPath() { return await(container().read(appPathsProvider)->recovery()) + QStringLiteral("/n.json"); }
    QString onDisk()
    {
        QFile file(notePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }
    void writeNote(const QString& text) { await(LocalNoteFileStore(notesFolder()).save(kNote, text)); }
    // No file can be written where a folder stands in its place (root included).
    void breakNote()
    {
        ASSERT_TRUE(QFile::remove(notePath()));
        ASSERT_TRUE(QDir().mkpath(notePath()));
    }
    void mendNote(const QString& text)
    {
        ASSERT_TRUE(QDir(notePath()).removeRecursively());
        writeNote(text);
    }

    // An editor view of the note inside the window, so its questions show on the window's overlays.
    void openView()
    {
        auto* output = harness.app().findChild<QWidget*>(QStringLiteral("routerOutput"));
        view = new NotesEditorView(&container(), nullptr, output);
        view->show();
        // Beneath the page on screen: only its questions are looked at.
        view->lower();
        view->setNote(kNote, std::nullopt);
        session = view->session();
        ASSERT_TRUE(waitUntil([this] { return !session->isLoading(); }));
    }
    void openSession()
    {
        session = new NoteEditorSession(&container());
        session->open(kNote, std::nullopt, test::learnerKeyOf(container()));
        ASSERT_TRUE(waitUntil([this] { return !session->isLoading(); }));
    }
    void typeAndFail(const QString& text)
    {
        ASSERT_TRUE(session->edit(text));
        clock->advance(800ms);
        ASSERT_TRUE(waitUntil([this] { return session->saveError().has_value(); }));
    }

    // The note in a view, with another note ("other") to switch to, and a typed text it cannot write.
    void openBesideAnotherAndFail(const QString& typed)
    {
        writeNote(QStringLiteral("a"));
        await(LocalNoteFileStore(notesFolder()).save(QStringLiteral("other"), QStringLiteral("b")));
        openView();
        breakNote();
        typeAndFail(typed);
    }

    // Closes the window as its close button does; true when the close went through.
    bool close()
    {
        QCloseEvent event;
        QCoreApplication::sendEvent(harness.app().window(), &event);
        return event.isAccepted();
    }
    // The question on screen, if any (a closed one may wait for its deletion).
    AlertDialog* dialog()
    {
        for (AlertDialog* shown : harness.app().overlays()->findChildren<AlertDialog*>()) {
            if (shown->isVisible()) {
                return shown;
            }
        }
        return nullptr;
    }
    QString dialogText(const char* name)
    {
        auto* label = dialog() ? dialog()->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QString();
    }
    void answer(const QString& label)
    {
        AlertDialog* shown = dialog();
        ASSERT_NE(shown, nullptr);
        for (QPushButton* button : shown->findChildren<QPushButton*>()) {
            if (button->text() == label) {
                button->click();
                return;
            }
        }
        FAIL() << "no button " << label.toStdString();
    }
    // Every button of the question shows whole inside the window.
    bool dialogFits()
    {
        const QRect window = harness.app().window()->rect();
        for (QPushButton* button : dialog()->findChildren<QPushButton*>()) {
            const QRect shown(button->mapTo(harness.app().window(), QPoint(0, 0)), button->size());
            if (!window.contains(shown) || button->width() < button->sizeHint().width()) {
                return false;
            }
        }
        return true;
    }
    void saveShot(const QString& name)
    {
        const QByteArray folder = qgetenv("KESTRINE_SHOT_DIR");
        if (!folder.isEmpty()) {
            harness.settle();
            harness.app().window()->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name);
        }
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    AppHarness harness;
    QPointer<NotesEditorView> view;
    QPointer<NoteEditorSession> session;
};

class NotesBeforeCloseTest : public ::testing::Test {
protected:
    void TearDown() override { qApp->setProperty(platform::kEndingWithoutAskingProperty, QVariant()); }
    // The file can be written again, once the run (and its last attempt on the way out) is over.
    void mendAfterTheRun(const QString& text)
    {
        const QString path = storage.documents() + QStringLiteral("/kestrine/notes/n.md");
        ASSERT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
        ASSERT_TRUE(QDir(path).removeRecursively());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    TemporaryStorage storage;
};

TEST_F(NotesBeforeCloseTest, AClosingWindowAsksWhileATextCannotBeWrittenAndEachAnswerDoesWhatItSays)
{
    struct Case {
        const char* name;
        // The learner's answers, in order; the file is mended before the last 重试 of `mendFirst`.
        std::vector<QString> answers;
        bool mendFirst = false;
        bool closes = false;
        QString onDiskAfter;
    };
    const std::vector<Case> cases {
        { "取消 stays", { notes_before_close::kCancel }, false, false, QStringLiteral("<folder>") },
        { "不保存退出 quits without the text", { notes_before_close::kQuitUnsaved }, false, true,
            QStringLiteral("<folder>") },
        { "重试 that fails asks again, then 取消", { notes_before_close::kRetry, notes_before_close::kCancel }, false,
            false, QStringLiteral("<folder>") },
        { "重试 once the file can be written saves and closes", { notes_before_close::kRetry }, true, true, kTyped },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseRun run(storage);
        run.writeNote(QStringLiteral("# Title\nBefore"));
        run.openSession();
        run.breakNote();
        run.typeAndFail(kTyped);

        EXPECT_FALSE(run.close()) << "the window stays while the text is written nowhere";
        ASSERT_TRUE(waitUntil([&] { return run.dialog() != nullptr; }));
        EXPECT_EQ(run.dialogText("alertTitle"), QStringLiteral("保存失败"));
        EXPECT_TRUE(run.dialogText("alertMessage").contains(QStringLiteral("「Title」")))
            << run.dialogText("alertMessage").toStdString();
        EXPECT_FALSE(run.close()) << "a second close while the question shows changes nothing";
        if (c.mendFirst) {
            run.mendNote(QStringLiteral("# Title\nBefore"));
        }
        for (const QString& answer : c.answers) {
            ASSERT_TRUE(waitUntil([&] { return run.dialog() != nullptr; }));
            run.answer(answer);
            ASSERT_TRUE(waitUntil([&] { return run.dialog() == nullptr || !run.harness.app().isVisible(); }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(waitUntil([&] { return run.harness.app().isVisible() != c.closes; }));
        EXPECT_EQ(QFileInfo(run.notePath()).isDir() ? QStringLiteral("<folder>") : run.onDisk(), c.onDiskAfter);
        EXPECT_FALSE(QFile::exists(run.recoveryPath())) << "a close that asked keeps no recovery file";
        if (!c.closes) {
            EXPECT_EQ(run.session->content(), kTyped) << "the text stays in the editor";
        }
        QDir(run.notePath()).removeRecursively();
    }
}

TEST_F(NotesBeforeCloseTest, AClosingWindowWritesPendingSavesFirstAndClosesWithoutAsking)
{
    CloseRun run(storage);
    run.writeNote(QStringLiteral("before"));
    run.openSession();
    ASSERT_TRUE(run.session->edit(QStringLiteral("before typed")));
    EXPECT_FALSE(run.close()) << "held until the pending save is written";
    EXPECT_TRUE(waitUntil([&] { return !run.harness.app().isVisible(); }));
    EXPECT_EQ(run.onDisk(), QStringLiteral("before typed"));
    EXPECT_EQ(run.dialog(), nullptr);
}

TEST_F(NotesBeforeCloseTest, AnEndThatAsksNobodyKeepsTheTextAndTheNextRunOffersItBack)
{
    {
        CloseRun run(storage);
        run.writeNote(QStringLiteral("# Title\nBefore"));
        run.openSession();
        run.breakNote();
        run.typeAndFail(kTyped);
        // What the runner does on SIGTERM: marks the end as unanswered, then closes the window.
        platform::markEndingWithoutAsking();
        EXPECT_TRUE(run.close());
        EXPECT_EQ(run.dialog(), nullptr);
        ASSERT_TRUE(QFile::exists(run.recoveryPath()));
        QFile kept(run.recoveryPath());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(kept.readAll()).contains(QStringLiteral("Unsaved at quit.")));
        EXPECT_FALSE(run.recoveryPath().startsWith(run.notesFolder())) << "kept apart from the notes";
    }
    mendAfterTheRun(QStringLiteral("# Title\nBefore"));
    qApp->setProperty(platform::kEndingWithoutAskingProperty, QVariant());

    // The next start: the note opens and the editor asks whether the kept text goes back in.
    CloseRun next(storage);
    ASSERT_EQ(next.onDisk(), QStringLiteral("# Title\nBefore"));
    next.openView();
    ASSERT_TRUE(waitUntil([&] { return next.dialog() != nullptr; }));
    EXPECT_EQ(next.dialogText("alertTitle"), QStringLiteral("恢复未保存的修改"));
    next.answer(QStringLiteral("恢复"));
    EXPECT_TRUE(waitUntil([&] { return next.session->content() == kTyped; }));
    next.clock->advance(800ms);
    EXPECT_TRUE(waitUntil([&] { return next.onDisk() == kTyped; })) << "restored through the editor's save";
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(next.recoveryPath()); }));
}

TEST_F(NotesBeforeCloseTest, ARecoveredTextIsDroppedWhenDiscardedOrAlreadyInTheNote)
{
    struct Case {
        const char* name;
        QString noteAtNextStart;
        bool asked;
    };
    const std::vector<Case> cases {
        { "discarded", QStringLiteral("# Title\nBefore"), true },
        { "the note holds it already", kTyped, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CloseRun run(storage);
            run.writeNote(QStringLiteral("# Title\nBefore"));
            run.openSession();
            run.breakNote();
            run.typeAndFail(kTyped);
            EXPECT_EQ(rescueUnwrittenNotes(run.container()), 1);
        }
        mendAfterTheRun(c.noteAtNextStart);
        CloseRun next(storage);
        next.openView();
        if (c.asked) {
            ASSERT_TRUE(waitUntil([&] { return next.dialog() != nullptr; }));
            next.answer(QStringLiteral("丢弃"));
        }
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(next.recoveryPath()); }));
        EXPECT_EQ(next.session->content(), c.noteAtNextStart);
        EXPECT_EQ(next.dialog(), nullptr);
    }
}

// The editor or the whole window may go while their question waits for its answer: the answer then
// changes nothing, and what waited is kept.
TEST_F(NotesBeforeCloseTest, AnEditorOrAWindowThatGoesWhileItsQuestionWaitsLeavesTheTextKept)
{
    {
        CloseRun run(storage);
        run.writeNote(QStringLiteral("# Title\nBefore"));
        run.openSession();
        run.breakNote();
        run.typeAndFail(kTyped);
        EXPECT_EQ(rescueUnwrittenNotes(run.container()), 1);
    }
    mendAfterTheRun(QStringLiteral("# Title\nBefore"));
    {
        CloseRun next(storage);
        next.openView();
        ASSERT_TRUE(waitUntil([&] { return next.dialog() != nullptr; }));
        delete next.view.data();
        next.answer(QStringLiteral("恢复"));
        next.harness.settle();
        EXPECT_TRUE(QFile::exists(next.recoveryPath())) << "offered again at the next opening";
        EXPECT_EQ(next.onDisk(), QStringLiteral("# Title\nBefore"));
    }

    std::optional<CloseRun> closing(std::in_place, storage);
    closing->openSession();
    closing->breakNote();
    closing->typeAndFail(kTyped);
    EXPECT_FALSE(closing->close());
    ASSERT_TRUE(waitUntil([&] { return closing->dialog() != nullptr; }));
    closing.reset();
    QCoreApplication::processEvents();
    mendAfterTheRun(QStringLiteral("# Title\nBefore"));
}

TEST_F(NotesBeforeCloseTest, ALockedNotesTextIsKeptUnderItsOwnKeyAndOfferedOnceUnlocked)
{
    const QString plain = QStringLiteral("# Secret\nhidden words");
    const QString typed = plain + QStringLiteral(" typed later");
    QString locked;
    {
        CloseRun run(storage);
        locked = await(run.container().read(noteCryptoProvider)->encrypt(plain, QStringLiteral("pw")));
        run.writeNote(locked);
        run.openSession();
        ASSERT_FALSE(await(run.session->unlock(QStringLiteral("pw"))).has_value());
        run.breakNote();
        run.typeAndFail(typed);
        EXPECT_EQ(rescueUnwrittenNotes(run.container()), 1);
        QFile kept(run.recoveryPath());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        const QByteArray bytes = kept.readAll();
        EXPECT_FALSE(bytes.contains("hidden")) << "never in clear";
        EXPECT_FALSE(bytes.contains("typed later"));
    }
    mendAfterTheRun(locked);
    CloseRun next(storage);
    next.openView();
    ASSERT_TRUE(next.session->isLocked());
    QCoreApplication::processEvents();
    EXPECT_EQ(next.dialog(), nullptr) << "nothing is offered while the note is locked";
    ASSERT_FALSE(await(next.session->unlock(QStringLiteral("pw"))).has_value());
    ASSERT_TRUE(waitUntil([&] { return next.dialog() != nullptr; }));
    next.answer(QStringLiteral("恢复"));
    EXPECT_TRUE(waitUntil([&] { return next.session->content() == typed; }));
    next.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(next.recoveryPath()); }));
    const QString stored = next.onDisk();
    EXPECT_TRUE(NoteCrypto::isEncrypted(stored)) << "written back under the lock";
}

TEST_F(NotesBeforeCloseTest, SwitchingAwayFromANoteThatCannotBeWrittenWarns)
{
    CloseRun run(storage);
    run.openBesideAnotherAndFail(QStringLiteral("a typed"));
    run.view->setNote(QStringLiteral("other"), std::nullopt);
    EXPECT_TRUE(waitUntil([&] {
        return run.harness.app().overlays()->currentSnackBarText().startsWith(
            QStringLiteral("刚才那篇笔记的修改没能写入文件"));
    }));
    EXPECT_TRUE(notesHoldUnwrittenText(run.container())) << "its text still counts at the close";
    QDir(run.notePath()).removeRecursively();
}

// The save made on leaving a note fails only once the learner is back on it: the editor then shows
// the file as it stands, so the typed text must wait with the gate, not with the editor.
TEST_F(NotesBeforeCloseTest, ASaveOnLeavingThatFailsAfterTheLearnerCameBackKeepsItsText)
{
    CloseRun run(storage);
    run.openBesideAnotherAndFail(QStringLiteral("a typed"));
    const std::shared_ptr<NoteWriteGate> gate = run.container().read(noteWriteGateProvider);
    std::optional<KeyedAsyncLock::Guard> lane;
    {
        RestorePause::Pass pass = await(run.container().read(restorePauseProvider)->enter());
        lane = await(gate->acquire(kNote, pass));
    }
    run.view->setNote(QStringLiteral("other"), std::nullopt);
    run.view->setNote(kNote, std::nullopt);
    lane.reset();
    const auto heldByTheGate = [&] {
        for (const auto& [noteId, text] : gate->unwrittenTexts()) {
            if (noteId == kNote && text.text == QStringLiteral("a typed")) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(heldByTheGate));
    QDir(run.notePath()).removeRecursively();
}

// The files under a storage root that hold `words` in clear.
QStringList closeFilesHolding(const TemporaryStorage& root, const QString& words)
{
    QStringList found;
    QDirIterator files(
        root.path(QStringLiteral(".")), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(words.toUtf8())) {
            found << file.fileName();
        }
    }
    return found;
}

// A note whose file is locked, or whose text the learner chose to drop, never leaves the typed words
// in clear under the storage root, whatever ends the program.
TEST_F(NotesBeforeCloseTest, TypedWordsOfALockedOrDroppedNoteAreNeverLeftInClear)
{
    const QString words = QStringLiteral("words typed late");
    enum class Ending { Signal, QuitUnsaved };
    struct Case {
        const char* name;
        Ending ending;
        // The typed words are in the note, locked under "pw", at the end.
        bool lockedIntoTheNote;
    };
    const Case cases[] = {
        { "a failed save left behind, the note locked from the library, then SIGTERM", Ending::Signal, true },
        { "a note locked from outside while its typing waited, then SIGTERM", Ending::Signal, false },
        { "a failed save, then 不保存退出 and the end of the program", Ending::QuitUnsaved, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryStorage root;
        {
            CloseRun run(root);
            const std::shared_ptr<NoteWriteGate> gate = run.container().read(noteWriteGateProvider);
            const std::shared_ptr<NoteCrypto> crypto = run.container().read(noteCryptoProvider);
            if (c.lockedIntoTheNote) {
                run.openBesideAnotherAndFail(QStringLiteral("a\n") + words);
                run.view->setNote(QStringLiteral("other"), std::nullopt);
                ASSERT_TRUE(waitUntil([&] { return gate->hasFailedSaves() && !gate->unwrittenTexts().empty(); }));
                run.mendNote(QStringLiteral("a"));
                await(lockNoteWithPassword(
                    &run.container(), test::learnerGuardOf(run.container()), kNote, QStringLiteral("pw")));
                const QString stored = run.onDisk();
                ASSERT_TRUE(NoteCrypto::isEnvelope(stored));
                EXPECT_EQ(await(crypto->decrypt(stored, QStringLiteral("pw"))), QStringLiteral("a\n") + words)
                    << "the kept text went into the note before the lock";
            } else if (c.ending == Ending::Signal) {
                run.writeNote(QStringLiteral("plain\n"));
                run.openSession();
                ASSERT_TRUE(run.session->edit(QStringLiteral("plain\n") + words));
                const QString envelope = await(crypto->encrypt(QStringLiteral("locked\n"), QStringLiteral("pw")));
                const QString folder = run.notesFolder();
                // Written as the pull writes, holding its own pass: the editor takes the file up after.
                const RestorePause::Pass pass = await(run.container().read(restorePauseProvider)->enter());
                await(gate->writeFromOutside(
                    kNote, [folder, envelope]() { return LocalNoteFileStore(folder).save(kNote, envelope); }, pass));
                ASSERT_TRUE(waitUntil([&] { return run.session->isLocked(); }));
            } else {
                run.writeNote(QStringLiteral("# Title\nBefore"));
                run.openSession();
                run.breakNote();
                run.typeAndFail(QStringLiteral("# Title\nBefore\n") + words);
            }
            if (c.ending == Ending::Signal) {
                platform::markEndingWithoutAsking();
                EXPECT_TRUE(run.close());
            } else {
                EXPECT_FALSE(run.close());
                ASSERT_TRUE(waitUntil([&] { return run.dialog() != nullptr; }));
                run.answer(notes_before_close::kQuitUnsaved);
                ASSERT_TRUE(waitUntil([&] { return !run.harness.app().isVisible(); }));
                // What the end of the program does once the window closed.
                EXPECT_EQ(rescueUnwrittenNotes(run.container()), 0) << "the words said the changes are dropped";
            }
        }
        qApp->setProperty(platform::kEndingWithoutAskingProperty, QVariant());
        EXPECT_EQ(closeFilesHolding(root, words), QStringList());
        QDir(root.documents() + QStringLiteral("/kestrine/notes/n.md")).removeRecursively();
    }
}

// Every note that can be saved can be kept in the recovery folder, ids of the longest names included.
// An id whose "<safe id>.json" fits a file name keeps that name, as earlier versions wrote it (no id
// whose name did not fit could have had a file then): such a file is read, and removed, under it.
TEST_F(NotesBeforeCloseTest, EveryNoteThatCanBeSavedCanBeKeptForRecovery)
{
    CloseRun run(storage);
    const NoteRecoveryStore store = await(run.container().future(noteRecoveryStoreProvider));
    const LocalNoteFileStore notes(run.notesFolder());
    for (const int length : { 1, 36, 250, 251, 252 }) {
        const QString noteId(length, QLatin1Char('x'));
        SCOPED_TRACE(length);
        await(notes.save(noteId, QStringLiteral("saved")));
        ASSERT_NO_THROW(store.writeNow(NoteRecoveredText { noteId, QStringLiteral("kept"), QStringLiteral("saved") }));
        const std::optional<NoteRecoveredText> read = await(store.read(noteId));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->text, QStringLiteral("kept"));
        await(store.remove(noteId));
        EXPECT_FALSE(await(store.read(noteId)).has_value());
    }
    // Named by the id's digest, as the files kept since were.
    EXPECT_EQ(store.pathOf(QString(251, QLatin1Char('x'))),
        store.folder() + QStringLiteral("/90d738c31c5ee1241cbcd2ff3d4aa1257ba5b7d717c545c397d37dc060ecf7ff.json"));
    // Written by an earlier version under "<safe id>.json": an id that its safe form changes, and the
    // longest that fits.
    const QString longest = QStringLiteral("y:") + QString(248, QLatin1Char('y'));
    const std::pair<QString, QString> earlier[] = {
        { QStringLiteral("old:note"), QStringLiteral("old_note.json") },
        { longest, QStringLiteral("y_") + QString(248, QLatin1Char('y')) + QStringLiteral(".json") },
    };
    ASSERT_TRUE(QDir().mkpath(store.folder()));
    for (const auto& [noteId, name] : earlier) {
        SCOPED_TRACE(name.left(12).toStdString());
        QFile former(store.folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(former.open(QIODevice::WriteOnly));
        Json kept = Json::object();
        kept["noteId"] = json::str(noteId);
        kept["encrypted"] = false;
        kept["text"] = "kept before";
        kept["base"] = "base";
        former.write(json::dump(kept));
        former.close();
        EXPECT_EQ(store.pathOf(noteId), former.fileName());
        const std::optional<NoteRecoveredText> old = await(store.read(noteId));
        ASSERT_TRUE(old.has_value());
        EXPECT_EQ(old->text, QStringLiteral("kept before"));
        await(store.remove(noteId));
        EXPECT_FALSE(QFile::exists(former.fileName()));
    }
}

// The close question names a note as the notes list does (its row's title), not by its id when the
// text starts without a "# " heading.
TEST_F(NotesBeforeCloseTest, TheCloseQuestionNamesANoteAsTheNotesListDoes)
{
    CloseRun run(storage);
    await(run.container()
              .read(appDatabaseProvider)
              ->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
                  { .title = std::optional<QString>(QStringLiteral("读书笔记")),
                      .fileName = std::optional<QString>(kNote + QStringLiteral(".md")) })));
    run.writeNote(QStringLiteral("no heading here"));
    run.openSession();
    run.breakNote();
    run.typeAndFail(QStringLiteral("no heading here, typed"));
    EXPECT_FALSE(run.close());
    ASSERT_TRUE(waitUntil([&] { return run.dialog() != nullptr; }));
    EXPECT_TRUE(run.dialogText("alertMessage").contains(QStringLiteral("「读书笔记」")))
        << run.dialogText("alertMessage").toStdString();
    run.saveShot(QStringLiteral("close-question-row-title.png"));
    run.answer(notes_before_close::kCancel);
    ASSERT_TRUE(waitUntil([&] { return run.dialog() == nullptr; }));
    QDir(run.notePath()).removeRecursively();
}

TEST_F(NotesBeforeCloseTest, BothQuestionsShowWholeOnTheDesktopAndOnAPhone)
{
    for (const QSize size : { QSize(1440, 900), QSize(400, 800) }) {
        const QString suffix = QStringLiteral("-%1x%2.png").arg(size.width()).arg(size.height());
        {
            CloseRun run(storage, size);
            run.harness.router().go("/notes");
            run.harness.settle();
            run.writeNote(QStringLiteral("# Title\nBefore"));
            run.openSession();
            run.breakNote();
            run.typeAndFail(kTyped);
            EXPECT_FALSE(run.close());
            ASSERT_TRUE(waitUntil([&] { return run.dialog() != nullptr; }));
            EXPECT_TRUE(run.dialogFits());
            run.saveShot(QStringLiteral("close-question") + suffix);
            run.answer(notes_before_close::kCancel);
            ASSERT_TRUE(waitUntil([&] { return run.dialog() == nullptr; }));
            platform::markEndingWithoutAsking();
            EXPECT_TRUE(run.close());
        }
        qApp->setProperty(platform::kEndingWithoutAskingProperty, QVariant());
        mendAfterTheRun(QStringLiteral("# Title\nBefore"));
        CloseRun next(storage, size);
        next.harness.router().go("/notes");
        next.harness.settle();
        next.openView();
        ASSERT_TRUE(waitUntil([&] { return next.dialog() != nullptr; }));
        EXPECT_TRUE(next.dialogFits());
        next.saveShot(QStringLiteral("recovery-offer") + suffix);
        next.answer(QStringLiteral("丢弃"));
        ASSERT_TRUE(waitUntil([&] { return !QFile::exists(next.recoveryPath()); }));
    }
}

} // namespace
