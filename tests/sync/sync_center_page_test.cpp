/*
 * Presses the buttons of the real sync page and reads back its status texts, progress line and
 * snack bar, over the fixture's database, stubbed service and fake clock. The file dialogs, share
 * sheet and file manager are replaced by fakes through provider overrides; the tests keep hold of
 * the same objects, so they can set an answer beforehand and look at the requests afterwards. The
 * page works asynchronously, so a press is followed by a wait for a text, a recorded request or
 * the settled signal before the result is judged.
 */
#include "sync/sync_center_fixture.h"

#include "core/async/completion.h"
#include "core/platform/platform_providers.h"
#include "core/session/file_dialog_providers.h"
#include "features/sync/presentation/sync_center_page.h"
#include "shared/widgets/overlay_host.h"
#include "support/fake_file_explorer.h"
#include "support/fake_file_selector.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The expected sentences are narrow literals holding Chinese text, so they must be decoded as
// UTF-8; a Latin-1 conversion would turn each byte into a character of its own and no comparison
// would match.
QString syncPageText(const char* text)
{
    return QString::fromUtf8(text);
}

// A share sheet that answers as the test says; by default as this platform's does: there is none.
class AnsweringShareSheet final : public platform::ShareSheet {
public:
    // Read when share() runs, so a test sets it before pressing the button.
    platform::ShareStatus answer = platform::ShareStatus::unavailable;
    // Filled before any waiting, so a test can tell that the sheet is open while its answer is
    // still outstanding.
    std::vector<platform::ShareRequest> asked;
    // Set: the sheet answers only when the test completes it.
    std::optional<Completion<platform::ShareStatus>> held;
    QCoro::Task<platform::ShareStatus> share(platform::ShareRequest request) override
    {
        asked.push_back(std::move(request));
        if (held) {
            // The copy lives in the coroutine frame, so the wait does not depend on the member
            // while suspended. Copies of a Completion share one outcome: the test completes its
            // own copy and this one resumes.
            const Completion<platform::ShareStatus> waiting = *held;
            co_return co_await waiting;
        }
        co_return answer;
    }
};

// The page in a window with its overlay host, over the centre fixture.
struct SyncPageFixture : SyncCenterFixture {
    // The overrides copy each shared pointer while the base is initialised, which happens before
    // the members move from the parameters. Page and test therefore share the same fakes.
    explicit SyncPageFixture(std::optional<SessionSnapshot> session = signedInSession(),
        std::shared_ptr<FakeFileSelector> selector = std::make_shared<FakeFileSelector>(),
        std::shared_ptr<AnsweringShareSheet> shareSheet = std::make_shared<AnsweringShareSheet>(),
        std::shared_ptr<FakeFileExplorer> fileExplorer = std::make_shared<FakeFileExplorer>())
        : SyncCenterFixture(std::move(session),
            { fileSelectorProvider.overrideWithValue(std::shared_ptr<platform::FileSelector>(selector)),
                shareSheetProvider.overrideWithValue(std::shared_ptr<platform::ShareSheet>(shareSheet)),
                fileExplorerProvider.overrideWithValue(std::shared_ptr<platform::FileExplorer>(fileExplorer)) })
        , files(std::move(selector))
        , sheet(std::move(shareSheet))
        , explorer(std::move(fileExplorer))
    {
        window.resize(900, 720);
        // Built in the body because it needs the container of the base and the host member, both
        // of which are ready by then.
        page = new SyncCenterPage(PageContext { container.get(), nullptr, host }, &window);
        page->resize(window.size());
        host->resize(window.size());
        // The host was created before the page, so as an earlier sibling it would lie beneath it;
        // raising puts its messages and dialogs on top.
        host->raise();
        window.show();
        // The first snapshot loads asynchronously. Waiting here lets a test read the page's state
        // right after construction.
        waitUntil([this] { return page->bodyState() != QStringLiteral("loading"); });
    }
    // The body runs before the members and the base are destroyed, so the page goes while its
    // host, window and container still exist. A test that deletes the page itself must set the
    // pointer to null, which makes this delete do nothing.
    ~SyncPageFixture() { delete page; }

    // Gives three listings an empty successful answer, so a sync gets past its pull and the test
    // can judge what follows.
    void serveEmptyLibrary()
    {
        stub.onJson("GET", "/api/folders", Json { { "code", 200 }, { "data", Json::array() } });
        stub.onJson("GET", "/api/library", Json { { "code", 200 }, { "data", Json::array() } });
        stub.onJson("GET", "/api/user-book-read-record/list", Json { { "code", 200 }, { "data", Json::array() } });
    }
    QString syncAndWaitForMessage()
    {
        // Created before the click, as a spy records only signals sent after it was connected.
        QSignalSpy settled(page, &SyncCenterPage::settled);
        page->syncButton()->click();
        waitUntil([this] { return !host->currentSnackBarText().isEmpty(); }, 15000);
        // The message may appear before the page has finished, so both are awaited. On a timeout
        // the text is returned as it is, possibly empty, and the caller's comparison fails.
        waitUntil([&settled] { return settled.count() > 0; });
        return host->currentSnackBarText();
    }

    // Saves the window when KESTRINE_SYNC_SHOTS names a folder (to look at the page's states).
    void shot(const char* name)
    {
        // Without the variable nothing is written, so ordinary runs leave no pictures behind. The
        // folder must already exist, as QPixmap::save creates none.
        const QString folder = qEnvironmentVariable("KESTRINE_SYNC_SHOTS");
        if (!folder.isEmpty()) {
            window.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
        }
    }

    // Hides the base's files() method: in this fixture f.files is the selector, not the map of
    // files below the root.
    std::shared_ptr<FakeFileSelector> files;
    std::shared_ptr<AnsweringShareSheet> sheet;
    std::shared_ptr<FakeFileExplorer> explorer;
    QWidget window;
    // Declared after window because members are initialised in that order and the host needs its
    // address. The window is its parent and deletes it.
    OverlayHost* host = new OverlayHost(clock, &window);
    SyncCenterPage* page = nullptr;
};

TEST(SyncCenterPageTest, WithoutAUserThePageOnlyAsksToSignIn)
{
    SyncPageFixture f(SessionSnapshot::empty());
    EXPECT_EQ(f.page->bodyState(), QStringLiteral("signedOut"));
}

TEST(SyncCenterPageTest, ThePendingCountFollowsTheQueue)
{
    SyncPageFixture f;
    EXPECT_EQ(f.page->statusTitle(), syncPageText("本机与云端一致"));
    EXPECT_EQ(f.page->statusSubtitle(), syncPageText("上次完成：尚未执行过同步"));
    f.addTask(QStringLiteral("pending"));
    f.addTask(QStringLiteral("error"));
    f.addTask(QStringLiteral("pending"));
    f.addTask(QStringLiteral("success"));
    // Invalidating the centre's provider makes the page read the queue again. Two pending tasks
    // and one in error give 3; the successful one is left out.
    f.container->invalidate(syncCenterProvider);
    EXPECT_TRUE(waitUntil([&f] { return f.page->statusTitle() == syncPageText("3 项等待同步"); }));
}

TEST(SyncCenterPageTest, AFailingPullIsReportedAndNoCompletionIsStored)
{
    SyncPageFixture f;
    f.stub.onJson("GET", "/api/folders", Json { { "message", "down" } }, 500);
    const QString message = f.syncAndWaitForMessage();
    EXPECT_TRUE(message.startsWith(syncPageText("同步未完成：从云端拉取失败"))) << message.toStdString();
    f.shot("sync-failed");
    // The key ends in the user's id, sync.lastCompletedAt.7 for the default session. A key that
    // was never stored reads as an empty string.
    EXPECT_EQ(f.metadata(QStringLiteral("sync.lastCompletedAt.%1").arg(f.centre()->userId())), QString());
}

TEST(SyncCenterPageTest, FailingTasksAreReportedWithHowManyWait)
{
    SyncPageFixture f;
    f.serveEmptyLibrary();
    // A folder the service refuses to create: its task gave up before and fails again.
    f.stub.onJson("POST", "/api/folders", Json { { "message", "down" } }, 500);
    // The sync_id matches the uuid of the task added below, so the task has a folder to upload.
    await(f.db()->executeRaw(QStringLiteral("INSERT INTO folders (name, sync_id) VALUES ('f', 'fid')"), {},
        TableSet { QStringLiteral("folders") }));
    f.addTask(QStringLiteral("error"), QStringLiteral("fid"), QStringLiteral("folder"), QStringLiteral("add"));
    const QString message = f.syncAndWaitForMessage();
    EXPECT_TRUE(message.startsWith(syncPageText("同步未完成："))) << message.toStdString();
    EXPECT_TRUE(message.contains(syncPageText("1 项任务上传失败"))) << message.toStdString();
    // One task appears in both numbers: it failed in this run and still waits for the next.
    EXPECT_TRUE(message.contains(syncPageText("1 项等待同步"))) << message.toStdString();
    EXPECT_EQ(f.metadata(QStringLiteral("sync.lastCompletedAt.%1").arg(f.centre()->userId())), QString());
    EXPECT_EQ(f.page->statusTitle(), syncPageText("1 项等待同步"));
}

TEST(SyncCenterPageTest, ASyncWhereEverythingWentThroughSaysSoAndStoresTheTime)
{
    SyncPageFixture f;
    f.serveEmptyLibrary();
    EXPECT_EQ(f.syncAndWaitForMessage(), syncPageText("同步完成"));
    EXPECT_FALSE(f.metadata(QStringLiteral("sync.lastCompletedAt.%1").arg(f.centre()->userId())).isEmpty());
    // Only the first two digits of the year are compared, since this test sets no particular time
    // on the clock.
    EXPECT_TRUE(f.page->statusSubtitle().startsWith(syncPageText("上次完成：20")));
}

TEST(SyncCenterPageTest, ABackupShowsFilesDoneOfTotalAndReportsItsPath)
{
    SyncPageFixture f;
    // Enough work for the polling below to catch a count between start and end. The total is 401
    // because the database copy is an entry too.
    for (int i = 0; i < 400; ++i) {
        f.write(QStringLiteral("notes/n%1.md").arg(i), QByteArray(20000, char('a' + i % 26)));
    }
    f.page->backupButton()->click();
    EXPECT_TRUE(waitUntil(
        [&f] {
            // A text such as "0 / 401" does not count: at least one file must have been reported
            // as done.
            const QString text = f.page->progressText();
            return text.contains(QStringLiteral(" / 401")) && !text.contains(QStringLiteral("：0 /"));
        },
        15000))
        << f.page->progressText().toStdString();
    f.shot("backup-progress");
    EXPECT_TRUE(
        waitUntil([&f] { return f.host->currentSnackBarText().startsWith(syncPageText("本地备份已生成：")); }, 15000));
    EXPECT_EQ(f.page->progressText(), QString());
}

TEST(SyncCenterPageTest, TheBackupFolderDialogIsTitledAndCancellingItStillWritesABackup)
{
    SyncPageFixture f;
    // No answer was set on the fake selector, which the page takes as a cancelled dialog; the
    // backup then goes to the backups folder of the root.
    f.page->backupButton()->click();
    EXPECT_TRUE(
        waitUntil([&f] { return f.host->currentSnackBarText().startsWith(syncPageText("本地备份已生成：")); }, 15000));
    ASSERT_EQ(f.files->foldersAsked.size(), 1u);
    EXPECT_EQ(f.files->foldersAsked[0].title, syncPageText("选择备份保存位置"));
    EXPECT_TRUE(f.host->currentSnackBarText().contains(f.rootPath(QStringLiteral("backups"))));
}

// Where the platform has no share sheet, 复制备份 shows the archive in the file manager and says
// where it lies; an archive that cannot be written still says the failure sentence.
TEST(SyncCenterPageTest, WithoutAShareSheetTheCopiedBackupIsShownInTheFileManagerAndItsPathSaid)
{
    const QString saved = syncPageText("备份已保存到：");
    const QString restoreHint = syncPageText("可在另一台设备用「从备份恢复」导入");
    struct Case {
        const char* name;
        platform::ShareStatus answer;
        bool backupsFolderBlocked;
        // "saved", "failed" or "" (the sheet took it; nothing to say).
        const char* said;
    };
    const Case cases[] {
        { "no share sheet here", platform::ShareStatus::unavailable, false, "saved" },
        { "the archive cannot be written", platform::ShareStatus::unavailable, true, "failed" },
        { "a share sheet that opens", platform::ShareStatus::success, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = std::make_shared<AnsweringShareSheet>();
        sheet->answer = c.answer;
        SyncPageFixture f(signedInSession(), std::make_shared<FakeFileSelector>(), sheet);
        if (c.backupsFolderBlocked) {
            // The folder has to go first, since a file of the same name is then put in its place
            // to make writing the archive fail.
            ASSERT_TRUE(QDir(f.rootPath(QStringLiteral("backups"))).removeRecursively());
            f.write(QStringLiteral("backups"), "a file where the folder goes");
        }
        QSignalSpy settled(f.page, &SyncCenterPage::settled);
        f.page->shareButton()->click();
        ASSERT_TRUE(waitUntil([&settled] { return settled.count() > 0; }, 15000));
        const QString text = f.host->currentSnackBarText();
        const QStringList archives = QDir(f.rootPath(QStringLiteral("backups")))
                                         .entryList({ QStringLiteral("vellumix-backup-*.zip") }, QDir::Files);
        // Both sides are wrapped because comparing two char pointers would compare addresses, not
        // text.
        if (QLatin1String(c.said) == QLatin1String("failed")) {
            EXPECT_EQ(text.toStdString(), "分享备份失败，请稍后重试");
            EXPECT_TRUE(f.explorer->revealed.isEmpty());
            // No archive exists in this case, so the checks on its path below do not apply.
            continue;
        }
        ASSERT_EQ(archives.size(), 1) << archives.join(u',').toStdString();
        const QString archive = QDir(f.rootPath(QStringLiteral("backups"))).filePath(archives.first());
        // The sheet is asked even where it turns out to be unavailable; its answer decides whether
        // the file manager is used instead.
        ASSERT_EQ(sheet->asked.size(), 1u);
        EXPECT_EQ(sheet->asked[0].files, QStringList { archive });
        if (QLatin1String(c.said) == QLatin1String("saved")) {
            EXPECT_EQ(text.toStdString(), (saved + archive + QLatin1Char('\n') + restoreHint).toStdString());
            EXPECT_EQ(f.explorer->revealed.join(u',').toStdString(), archive.toStdString());
            f.shot("backup-copied");
        } else {
            EXPECT_EQ(text.toStdString(), "");
            EXPECT_TRUE(f.explorer->revealed.isEmpty());
        }
    }
}

// The page goes while the share sheet is open: its answer touches nothing of the page.
TEST(SyncCenterPageTest, APageThatGoesWhileTheShareSheetIsOpenIsLeftAlone)
{
    auto sheet = std::make_shared<AnsweringShareSheet>();
    Completion<platform::ShareStatus> answer;
    // A copy that shares its outcome with answer, so completing answer further down releases the
    // sheet.
    sheet->held = answer;
    SyncPageFixture f(signedInSession(), std::make_shared<FakeFileSelector>(), sheet);
    f.page->shareButton()->click();
    ASSERT_TRUE(waitUntil([&sheet] { return sheet->asked.size() == 1u; }, 15000));
    // The share is suspended at this point. Clearing the pointer keeps the fixture's destructor
    // from deleting the page twice.
    delete f.page;
    f.page = nullptr;
    // Resumes the share inside complete().
    answer.complete(platform::ShareStatus::unavailable);
    // With the answer "unavailable" a living page would reveal the archive and show its path, so
    // silence here proves that the rest of the share was dropped.
    EXPECT_TRUE(f.explorer->revealed.isEmpty());
    EXPECT_TRUE(f.host->currentSnackBarText().isEmpty());
    EXPECT_EQ(
        QDir(f.rootPath(QStringLiteral("backups"))).entryList({ QStringLiteral("vellumix-backup-*.zip") }).size(), 1);
}

TEST(SyncCenterPageTest, TheRestoreFileDialogNamesItsPurposeAndCancellingItAsksNothingMore)
{
    SyncPageFixture f;
    f.page->restoreButton()->click();
    ASSERT_TRUE(waitUntil([&f] { return f.files->filesAsked.size() == 1u; }));
    EXPECT_EQ(f.files->filesAsked[0].title, syncPageText("选择备份文件"));
    ASSERT_EQ(f.files->filesAsked[0].filters.size(), 1u);
    EXPECT_EQ(f.files->filesAsked[0].filters[0].extensions, QStringList { QStringLiteral("zip") });
    // Gives a confirmation that wrongly followed the cancelled dialog a chance to open before the
    // modals are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.host->modalCount(), 0);
}

TEST(SyncCenterPageTest, TheCompletionTimeShowsMillisecondsInLocalTime)
{
    // Local time goes in and the same wall-clock digits must come out, with 5 seconds padded to 05
    // and all three millisecond digits kept.
    const QDateTime time = QDateTime(QDate(2026, 5, 1), QTime(16, 30, 5, 123), Qt::LocalTime);
    EXPECT_EQ(SyncCenterPage::formatCompletion(time), QStringLiteral("2026-05-01 16:30:05.123"));
}

} // namespace
