// The file explorer: a folder opens as itself; a file is shown selected by the desktop's file
// manager over the session bus, and where none answers its folder opens.
#include "platform/qt_file_explorer.h"

#include "support/test_environment.h"
#include "support/wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The freedesktop file manager, as the desktop's would answer: it notes the items it was asked
// to show.
class RecordingFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId)
        shown << uris;
    }
};

// Notes the folders the desktop was asked to open.
class OpenedFolders final : public QObject {
    Q_OBJECT
public:
    OpenedFolders() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFolders() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    Q_DISABLE_COPY_MOVE(OpenedFolders)
    QStringList opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url.toLocalFile(); }
};

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");

TEST(FileExplorer, AFolderOpensAsItselfAndAMissingPathShowsNothing)
{
    TemporaryStorage storage;
    OpenedFolders folders;
    platform::QtFileExplorer explorer;
    EXPECT_TRUE(explorer.reveal(storage.documents()));
    EXPECT_EQ(folders.opened, QStringList { storage.documents() });
    EXPECT_FALSE(explorer.reveal(storage.path(QStringLiteral("missing.zip"))));
    EXPECT_FALSE(explorer.reveal(QString()));
    EXPECT_EQ(folders.opened.size(), 1);
}

TEST(FileExplorer, AFileIsShownSelectedByTheFileManagerElseItsFolderOpens)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        GTEST_SKIP() << "no session bus (the suite runs in one: scripts/run-tests-in-session.sh)";
    }
    ASSERT_FALSE(bus.interface()->isServiceRegistered(kFileManager).value()) << "a file manager runs already";
    TemporaryStorage storage;
    const QString archive = storage.path(QStringLiteral("backups/vellumix-backup-1.zip"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(archive).absolutePath()));
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    OpenedFolders folders;
    platform::QtFileExplorer explorer;

    // No file manager on the bus: the folder opens once the call has failed.
    EXPECT_TRUE(explorer.reveal(archive));
    ASSERT_TRUE(waitUntil([&] { return !folders.opened.isEmpty(); }));
    EXPECT_EQ(folders.opened, QStringList { QFileInfo(archive).absolutePath() });

    RecordingFileManager manager;
    ASSERT_TRUE(
        bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(kFileManager));
    folders.opened.clear();
    EXPECT_TRUE(explorer.reveal(archive));
    EXPECT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList { QUrl::fromLocalFile(archive).toString() });
    EXPECT_TRUE(folders.opened.isEmpty());
    bus.unregisterService(kFileManager);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

} // namespace

#include "file_explorer_test.moc"
