// A restore from backup and the open editor: the editor's pending save is written before the
// restore takes the library, nothing typed meanwhile is taken, and afterwards the editor shows the
// restored note (or closes one the backup does not hold), so its next save builds on the restored
// text instead of writing the old one back.
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/app_paths.h"
#include "core/storage/restore_pause.h"
#include "core/storage/storage_providers.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/sync/data/sync_center.h"
#include "features/sync/sync_providers.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

// The real database provider over a temporary storage root (a restore closes and reopens it).
struct RestoreFixture {
    TemporaryStorage storage;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Held by pointer so the destructor can drop it before it closes the database.
    std::unique_ptr<ProviderContainer> container;

    RestoreFixture()
    {
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride> {
            storage.override(),
            clockProvider.overrideWithValue(clock),
            fixedSession(SessionSnapshot::local()),
        });
        // A first query, awaited, so the database is open before a test starts.
        await(container->read(appDatabaseProvider)->selectRaw(QStringLiteral("SELECT 1")));
    }
    ~RestoreFixture()
    {
        // Read here and not kept from the constructor, since a restore reopens the database. The
        // shared pointer keeps it alive past the container, which goes first so that nothing in it
        // still uses the database when it closes.
        const std::shared_ptr<AppDatabase> database = container->read(appDatabaseProvider);
        container.reset();
        await(database->close());
    }
    QString notePath(const QString& noteId) const
    {
        return await(container->read(appPathsProvider)->notes()) + QLatin1Char('/') + noteId + QStringLiteral(".md");
    }
    void writeNote(const QString& noteId, const QString& text) const
    {
        // Saves straight through the file store, past the editor and the write gate.
        await(LocalNoteFileStore(await(container->read(appPathsProvider)->notes())).save(noteId, text));
    }
    QString readNote(const QString& noteId) const
    {
        QFile file(notePath(noteId));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }
};

TEST(NoteEditorRestoreTest, TheNextKeystrokeAfterARestoreBuildsOnTheRestoredText)
{
    RestoreFixture f;
    f.writeNote(QStringLiteral("n"), QStringLiteral("restored text"));
    // The backup is taken while "n" holds "restored text" and before "gone" exists, so restoring
    // it has to change the one and remove the other.
    const QString archive = await(f.container->read(syncCenterProvider)->writeBackup(std::nullopt));
    f.writeNote(QStringLiteral("n"), QStringLiteral("text before"));
    f.writeNote(QStringLiteral("gone"), QStringLiteral("not in the backup"));

    NoteEditorSession session(f.container.get());
    session.open(QStringLiteral("n"), std::nullopt, test::learnerKeyOf(*f.container));
    ASSERT_TRUE(waitUntil([&] { return !session.isLoading(); }));
    ASSERT_EQ(session.content(), QStringLiteral("text before"));
    // The clock stays still until the restore is over, so the 800 ms delay cannot write this edit;
    // the write awaited below has to come from the restore's own preparations.
    ASSERT_TRUE(session.edit(QStringLiteral("text before, typed")));
    NoteEditorSession other(f.container.get());
    other.open(QStringLiteral("gone"), std::nullopt, test::learnerKeyOf(*f.container));
    ASSERT_TRUE(waitUntil([&] { return !other.isLoading(); }));

    // A writer holds the library, so the restore waits after its preparations.
    const std::shared_ptr<RestorePause> pause = f.container->read(restorePauseProvider);
    std::optional<RestorePause::Pass> writer(await(pause->enter()));
    const std::shared_ptr<SyncCenter> centre = f.container->read(syncCenterProvider);
    // Started but not awaited yet: it cannot finish while the writer's pass is held, and that pass
    // is let go further down.
    QCoro::Task<> restoring = centre->restoreBackup(archive);
    EXPECT_TRUE(waitUntil([&] { return f.readNote(QStringLiteral("n")) == QStringLiteral("text before, typed"); }))
        << "the pending save is written before the restore takes the library";
    EXPECT_TRUE(session.isHeldOutside());
    EXPECT_FALSE(session.edit(QStringLiteral("typed while restoring"))) << "no edit is taken while it runs";
    writer.reset();
    await(std::move(restoring));

    // The content alone is not enough: an edit is refused while the note is held, so the load and
    // the hold must be over too.
    ASSERT_TRUE(waitUntil([&] {
        return !session.isLoading() && !session.isHeldOutside() && session.content() == QStringLiteral("restored text");
    })) << session.content().toStdString();
    // Built from what the editor shows: the file must end as "restored text!", where an editor
    // still on the old text would write "text before, typed!".
    ASSERT_TRUE(session.edit(session.content() + QStringLiteral("!")));
    f.clock->advance(800ms);
    EXPECT_TRUE(waitUntil([&] { return f.readNote(QStringLiteral("n")) == QStringLiteral("restored text!"); }))
        << f.readNote(QStringLiteral("n")).toStdString();

    EXPECT_TRUE(waitUntil([&] { return other.isClosed(); })) << "a note the backup does not hold closes";
    EXPECT_FALSE(other.edit(QStringLiteral("x")));
    // Well past the 800 ms save delay, so a save still due for the closed note would have brought
    // its file back.
    f.clock->advance(10s);
    EXPECT_EQ(f.readNote(QStringLiteral("gone")), QStringLiteral("<missing>"));
}

} // namespace
