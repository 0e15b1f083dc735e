// A book import the program ends or loses midway: the process ends without waiting for it, and
// whatever moment it was killed at, the next start's repair leaves nothing of the book. The import
// runs in a child process (this executable, one test of it) with one of its files held
// (preload/held_io.cpp): a read of the picked file, or a write of the copies or of a chapter.
#include "books/materials_fixture.h"

#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/platform_folders.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/books/books_providers.h"
#include "support/app_harness.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const char* const kHeldDocuments = "KESTRINE_HELD_IMPORT_DOCUMENTS";
const char* const kHeldSupport = "KESTRINE_HELD_IMPORT_SUPPORT";
const char* const kHeldTemporary = "KESTRINE_HELD_IMPORT_TEMPORARY";
const char* const kHeldDatabase = "KESTRINE_HELD_IMPORT_DATABASE";
const char* const kHeldBook = "KESTRINE_HELD_IMPORT_BOOK";
const char* const kHeldCover = "KESTRINE_HELD_IMPORT_COVER";
// The type the file is imported as ("EPUB" when not given).
const char* const kHeldType = "KESTRINE_HELD_IMPORT_TYPE";
const char* const kHeldMarker = "KESTRINE_HELD_MARKER";
// "end": the child's test ends once its import is held, and so does its process; otherwise it
// waits for the parent to kill it.
const char* const kHeldEnd = "KESTRINE_HELD_IMPORT_END";

QString heldIoPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("held_io.so"));
}

// Run in a child process by the tests below: imports the book into the storage root it is given,
// as the local learner, until a file of the import is held.
TEST(BookImportHeldChild, Import)
{
    if (qEnvironmentVariableIsEmpty(kHeldDocuments)) {
        GTEST_SKIP() << "run by BookImportEnd only";
    }
    const auto folders = std::make_shared<FixedPlatformFolders>(
        qEnvironmentVariable(kHeldDocuments), qEnvironmentVariable(kHeldSupport), qEnvironmentVariable(kHeldTemporary));
    auto db = std::make_shared<AppDatabase>(qEnvironmentVariable(kHeldDatabase));
    ServiceStub stub;
    const ServiceSession service(stub, qEnvironmentVariable(kHeldTemporary) + QStringLiteral("/child-preferences.ini"),
        SessionSnapshot::local());
    std::vector<ProviderOverride> overrides = service.overrides();
    overrides.insert(overrides.end(),
        { platformFoldersProvider.overrideWithValue(std::shared_ptr<PlatformFolders>(folders)),
            appDatabaseProvider.overrideWithValue(db), fixedSession(SessionSnapshot::local()) });
    ProviderContainer container(std::move(overrides));
    ASSERT_TRUE(waitUntil([&container] { return !container.read(sessionControllerProvider).isLoading(); }));
    std::optional<QString> cover;
    if (!qEnvironmentVariableIsEmpty(kHeldCover)) {
        cover = qEnvironmentVariable(kHeldCover);
    }
    // Left running: the import never ends here.
    QCoro::Task<LearningMaterial> importing
        = container.read(materialLocalServiceProvider(learnerKeyOf(container)))
              ->uploadBook(qEnvironmentVariable(kHeldBook), QStringLiteral("book"), QString(),
                  qEnvironmentVariable(kHeldType, QStringLiteral("EPUB")), QStringLiteral("PERSONAL"), cover);
    const QString marker = qEnvironmentVariable(kHeldMarker);
    ASSERT_TRUE(waitUntil([&marker] { return QFileInfo::exists(marker); }, 60000));
    if (!qEnvironmentVariableIsEmpty(kHeldEnd)) {
        return;
    }
    waitUntil([] { return false; }, 600000);
    ADD_FAILURE() << "the import should have been killed while it was held";
}

class BookImportEnd : public MaterialsTest {
protected:
    struct Held {
        // What part of a path the held read or write names.
        QString path;
        bool pickedCover = false;
        // The book in the held folder (its copy is held), else the cover.
        bool bookHeld = false;
        // What the picked file is imported as: a book read into chapters, or a file kept as it is.
        QString type = QStringLiteral("EPUB");
    };

    // Starts the child on `held`, and waits for the hold to begin.
    void startChild(QProcess& child, const Held& held, bool ends)
    {
        QDir().mkpath(files.filePath(QStringLiteral("held-source")));
        const QString name = QStringLiteral("book.") + held.type.toLower();
        const QString book = write(bookWithCover(), held.bookHeld ? QStringLiteral("held-source/") + name : name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kHeldDocuments), storage.documents());
        environment.insert(QString::fromLatin1(kHeldSupport), storage.support());
        environment.insert(QString::fromLatin1(kHeldTemporary), storage.temporary());
        environment.insert(QString::fromLatin1(kHeldDatabase), storage.path(QStringLiteral("db/vellumix.sqlite")));
        environment.insert(QString::fromLatin1(kHeldBook), book);
        environment.insert(QString::fromLatin1(kHeldType), held.type);
        if (held.pickedCover) {
            environment.insert(QString::fromLatin1(kHeldCover),
                writeFile(
                    held.bookHeld ? QStringLiteral("front.png") : QStringLiteral("held-source/front.png"), "FRONT"));
        }
        environment.insert(QString::fromLatin1(kHeldMarker), marker());
        environment.insert(QStringLiteral("KESTRINE_HELD_PATH"), held.path);
        environment.insert(QStringLiteral("LD_PRELOAD"), heldIoPath());
        if (ends) {
            environment.insert(QString::fromLatin1(kHeldEnd), QStringLiteral("1"));
        }
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A child left behind by a parent that did not end well goes with it.
        child.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        child.start(
            QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=BookImportHeldChild.Import") });
        ASSERT_TRUE(child.waitForStarted(10000));
    }

    QString marker() const { return files.filePath(QStringLiteral("held")); }

    static EpubBuilder bookWithCover()
    {
        EpubBuilder book
            = oebpsBook({ EpubBuilder::item("cover", "Images/cover.png", "image/png"),
                            EpubBuilder::item("c1", "Text/c1.xhtml"), EpubBuilder::item("c2", "Text/c2.xhtml") },
                { "c1", "c2" },
                { { "OEBPS/Text/c1.xhtml", EpubBuilder::xhtml("One", "<h1>One</h1><p>a</p>") },
                    { "OEBPS/Text/c2.xhtml", EpubBuilder::xhtml("Two", "<h1>Two</h1><p>b</p>") } },
                QStringLiteral("<dc:title>The Book</dc:title>"));
        book.add(QStringLiteral("OEBPS/Images/cover.png"), "PNGDATA");
        return book;
    }

    // What the next start leaves of the book: nothing, neither its rows nor any file.
    void expectNothingAfterTheRepair()
    {
        await(MaterialLocalService::repairOfImports(*container).repair(QDateTime::currentDateTimeUtc()));
        EXPECT_TRUE(await(db->select<UserMaterialsTable>()).empty());
        EXPECT_TRUE(await(db->select<LocalEpubChaptersTable>()).empty());
        for (const char* folder : { "books", "covers", "epub" }) {
            const QStringList left = QDir(root(QString::fromLatin1(folder)))
                                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            EXPECT_EQ(left.join(QLatin1Char(' ')).toStdString(), "") << folder;
        }
    }
};

} // namespace

// The program's end never waits for an import: with a page's chapter file held, the process whose
// run has ended ends (the run's own limit is the time this test may take), and the next start
// removes what the import had written.
TEST_F(BookImportEnd, TheProcessEndsWithAnImportHeldMidPage)
{
    ASSERT_TRUE(QFileInfo::exists(heldIoPath()));
    QProcess child;
    startChild(child, { QStringLiteral("/chapter_001.md"), false, false }, true);
    ASSERT_TRUE(child.waitForFinished(-1));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(marker())) << "the import was never held";
    expectNothingAfterTheRepair();
}

// Whatever moment the import is killed at (its book copy, the picked cover or the book's own cover
// half written, or the copy of a file imported as a PDF), the next start's repair removes everything
// it made: each is named by the import's record before it is made.
TEST_F(BookImportEnd, AKillAtAnyMomentLeavesNothingAfterTheNextStart)
{
    ASSERT_TRUE(QFileInfo::exists(heldIoPath()));
    const std::vector<std::pair<const char*, Held>> cases {
        { "the book copy", { QStringLiteral("/held-source/"), true, true } },
        { "the picked cover", { QStringLiteral("/held-source/"), true, false } },
        { "the book's own cover", { QStringLiteral("_cover.png"), false, false } },
        { "a PDF's copy", { QStringLiteral("/held-source/"), true, true, QStringLiteral("PDF") } },
    };
    for (const auto& [what, held] : cases) {
        SCOPED_TRACE(what);
        QFile::remove(marker());
        QProcess child;
        startChild(child, held, false);
        ASSERT_TRUE(waitUntil([this] { return QFileInfo::exists(marker()); }, 60000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        expectNothingAfterTheRepair();
    }
}
