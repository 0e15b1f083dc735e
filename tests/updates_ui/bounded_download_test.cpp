#include "update_fixture.h"

#include "core/errors/error_text.h"
#include "features/updates/data/app_update_service.h"
#include "features/updates/data/package_download.h"
#include "support/trickle.h"

using namespace kestrine;
using namespace kestrine::test;

namespace {

constexpr std::chrono::milliseconds kSilence { 10000 };
const QString kTooLargeText = QStringLiteral("服务器返回的数据过大，无法处理");
const QString kTimedOutText = QStringLiteral("等待服务器响应超时，请稍后重试");

// The update service with a package bound and deadline small enough for a test to pass them.
class BoundedPackageTest : public PackageDownloadTest {
protected:
    static constexpr qint64 kBound = qint64(1) << 20;
    static constexpr std::chrono::milliseconds kDeadline { 25000 };

    std::vector<ProviderOverride> moreOverrides() override
    {
        auto updates = std::make_shared<AppUpdateService>(
            service.origin(), storage.support(), explorer, clock, PackageLimits { kBound, kDeadline });
        return { appUpdateServiceProvider.overrideWithValue(std::move(updates)) };
    }

    // The alert that ends a download, or none (the stubs are then stopped, so the download ends).
    AlertDialog* downloadDialogOrStop()
    {
        if (AlertDialog* dialog = downloadDialog()) {
            return dialog;
        }
        files->stop();
        service.stop();
        return nullptr;
    }

    void expectNothingLeftOrOpened()
    {
        EXPECT_EQ(filesInPackageFolder(), QStringList());
        EXPECT_EQ(
            QDir(storage.support()).entryList(QStringList { QStringLiteral("Kestrine*") }, QDir::Files | QDir::Hidden),
            QStringList());
        EXPECT_TRUE(explorer->revealed.isEmpty());
    }
};

// The package's body never ends (the stub holds the rest of it once it has sent a little past the
// bound), yet the download ends at the bound: it never waited for, or kept, more than that.
TEST_F(BoundedPackageTest, APackagePastItsBoundEndsThereAndLeavesNothing)
{
    struct Case {
        const char* name;
        std::string md5;
    };
    const std::vector<Case> cases {
        { "without a digest", "" },
        { "with a digest", "0123456789abcdef0123456789abcdef" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<StubStream> stream
            = files->stream("GET", kPackagePath, size_t(kBound) + 4 * StubStream::kChunkBytes);
        Json windows;
        windows["downloadUrl"] = packageUrl().toStdString();
        windows["md5"] = c.md5;
        ASSERT_TRUE(startUpdate(windows));
        AlertDialog* failed = downloadDialogOrStop();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(titleOf(failed), QStringLiteral("下载失败"));
        EXPECT_EQ(messageOf(failed), QStringLiteral("失败原因：安装包超过 1 MB，已停止下载"));
        closeDialog();
        EXPECT_GT(stream->sent(), size_t(kBound));
        expectNothingLeftOrOpened();
    }
}

// The time limit between two pieces of the package starts afresh with each piece; the package's
// deadline ends a download that trickles in for ever.
TEST_F(BoundedPackageTest, APackageThatNeverStopsTricklingEndsAtItsDeadline)
{
    const std::shared_ptr<StubStream> stream = files->stream("GET", kPackagePath, 0);
    Json windows;
    windows["downloadUrl"] = packageUrl().toStdString();
    ASSERT_TRUE(startUpdate(windows));
    ASSERT_TRUE(trickle(*stream, *clock, kSilence, std::chrono::milliseconds(9000)));
    ASSERT_TRUE(trickle(*stream, *clock, kSilence, std::chrono::milliseconds(9000)));
    ASSERT_TRUE(trickle(*stream, *clock, kSilence, std::chrono::milliseconds(6999)));
    QCoreApplication::processEvents();
    EXPECT_EQ(alertDialog(), nullptr);
    clock->advance(std::chrono::milliseconds(1));
    AlertDialog* failed = downloadDialogOrStop();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(titleOf(failed), QStringLiteral("下载失败"));
    EXPECT_EQ(messageOf(failed), QStringLiteral("失败原因：") + kTimedOutText);
    closeDialog();
    expectNothingLeftOrOpened();
}

// The version file's own bound and deadline: a check that meets either fails, and only the manual
// check says so.
TEST_F(UpdateCheckTest, AVersionFilePastItsBoundOrDeadlineFailsTheCheck)
{
    const std::shared_ptr<AppUpdateService> updates = container->read(appUpdateServiceProvider);
    std::optional<UpdateStatus> status;
    {
        SCOPED_TRACE("past the bound");
        const std::shared_ptr<StubStream> stream = service.stream(
            "GET", kCheckVersionPath, size_t(AppUpdateService::kMaxVersionFileBytes) + 4 * StubStream::kChunkBytes);
        std::exception_ptr error;
        QCoro::Task<bool> running = test::detail::settle<UpdateStatus>(updates->check(std::nullopt), status, error);
        if (!waitUntil([&] { return running.isReady(); })) {
            service.stop();
            FAIL() << "the check did not end at the bound";
        }
        EXPECT_EQ(errorText(error), kTooLargeText);
        EXPECT_GT(stream->sent(), size_t(AppUpdateService::kMaxVersionFileBytes));
    }
    {
        SCOPED_TRACE("never done trickling");
        const std::shared_ptr<StubStream> stream = service.stream("GET", kCheckVersionPath, 0);
        std::exception_ptr error;
        QCoro::Task<bool> running = test::detail::settle<UpdateStatus>(updates->check(std::nullopt), status, error);
        for (int piece = 0; piece < 6; ++piece) {
            ASSERT_TRUE(trickle(*stream, *clock, kSilence, std::chrono::milliseconds(9000))) << piece;
        }
        ASSERT_TRUE(trickle(*stream, *clock, kSilence, std::chrono::milliseconds(5999)));
        QCoreApplication::processEvents();
        EXPECT_FALSE(running.isReady());
        clock->advance(std::chrono::milliseconds(1));
        if (!waitUntil([&] { return running.isReady(); })) {
            service.stop();
            FAIL() << "the check did not end at its deadline";
        }
        EXPECT_EQ(errorText(error), kTimedOutText);
    }
    // The learner who asked is told.
    service.stream("GET", kCheckVersionPath, size_t(AppUpdateService::kMaxVersionFileBytes) + StubStream::kChunkBytes);
    UpdateCheckOptions manual;
    manual.manual = true;
    auto check = UpdateChecker::checkForUpdate(context(), manual);
    if (!waitUntil([&] { return check.isReady(); })) {
        service.stop();
        FAIL() << "the manual check did not end at the bound";
    }
    EXPECT_EQ(host->currentSnackBarText(), QStringLiteral("检查更新失败，请稍后重试"));
}

} // namespace

namespace {

// A body the stub sends as it is, claiming to be gzip: it does not inflate.
StubResponse boundedBrokenGzip()
{
    StubResponse answer = StubResponse::text("not gzip at all", "application/octet-stream");
    answer.headers.push_back({ "Content-Encoding", "gzip" });
    return answer;
}

} // namespace

// A package Qt cannot unpack is never saved under the package's name, with or without a digest to
// check it against.
TEST_F(BoundedPackageTest, APackageThatCannotBeUnpackedIsNeverSaved)
{
    files->on("GET", kPackagePath, [](const StubRequest&) { return boundedBrokenGzip(); });
    Json windows;
    windows["downloadUrl"] = packageUrl().toStdString();
    ASSERT_TRUE(startUpdate(windows));
    AlertDialog* failed = downloadDialogOrStop();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(titleOf(failed), QStringLiteral("下载失败"));
    EXPECT_EQ(messageOf(failed), QStringLiteral("失败原因：服务器返回的数据无法解压，内容可能已损坏，请稍后重试"));
    closeDialog();
    expectNothingLeftOrOpened();
}

// A version file Qt cannot unpack fails the check with its sentence, never as text that is not JSON.
TEST_F(UpdateCheckTest, AVersionFileThatCannotBeUnpackedFailsTheCheck)
{
    service.on("GET", kCheckVersionPath, [](const StubRequest&) { return boundedBrokenGzip(); });
    std::optional<UpdateStatus> status;
    std::exception_ptr error;
    QCoro::Task<bool> running = test::detail::settle<UpdateStatus>(
        container->read(appUpdateServiceProvider)->check(std::nullopt), status, error);
    ASSERT_TRUE(waitUntil([&] { return running.isReady(); }));
    EXPECT_FALSE(status.has_value());
    EXPECT_EQ(errorText(error), QStringLiteral("服务器返回的数据无法解压，内容可能已损坏，请稍后重试"));
}
