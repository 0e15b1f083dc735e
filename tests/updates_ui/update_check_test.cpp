/*
 * Tests the update feature from reading the version file to saving the package. The plain tests
 * call the parser, the file name rule and the digest directly, while the fixture tests publish a
 * version file on a loopback stub and run whole checks and downloads. A check does not finish
 * while its update dialog is open, so these tests run it until it settles, click a button and then
 * wait for the task. Start-up and manual checks differ in what they tell the learner and in
 * whether "稍后再说" stores the offered code as ignored.
 */
#include "update_fixture.h"

#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "features/updates/data/app_update_service.h"
#include "features/updates/data/package_download.h"
#include "features/updates/data/version_manifest.h"
#include "shared/widgets/modal_layer.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// A missing or null code means that no version is known, which is not an error, and a fraction is
// cut off, so 4.9 reads as 4. forceUpdate counts as set for a JSON true alone: the text "true" and
// the number 1 both read as false. A version name given as the number 2 becomes the text "2".
TEST(VersionManifest, ReadsTheFieldsLeniently)
{
    struct Case {
        const char* name;
        const char* body;
        // Empty when the body names no code, which is kept apart from a code of 0.
        std::optional<qint64> code;
        bool force;
        QString versionName;
        QString log;
    };
    const std::vector<Case> cases {
        { "plain", R"({"latestVersionCode":4,"latestVersionName":"1.0.1","updateLog":"修复","forceUpdate":true})", 4,
            true, "1.0.1", "修复" },
        { "real code truncates", R"({"latestVersionCode":4.9})", 4, false, "", "" },
        { "force as text", R"({"latestVersionCode":4,"forceUpdate":"true"})", 4, false, "", "" },
        { "force as 1", R"({"latestVersionCode":4,"forceUpdate":1})", 4, false, "", "" },
        { "missing code", R"({"latestVersionName":"x"})", std::nullopt, false, "x", "" },
        { "null code", R"({"latestVersionCode":null})", std::nullopt, false, "", "" },
        { "empty body", "", std::nullopt, false, "", "" },
        { "name as number", R"({"latestVersionName":2,"updateLog":null})", std::nullopt, false, "2", "" },
    };
    for (const Case& c : cases) {
        // Adds the row's name to any failure below, since all rows share the same assertions.
        SCOPED_TRACE(c.name);
        const VersionManifest manifest = VersionManifest::fromBody(QByteArray(c.body));
        EXPECT_EQ(manifest.latestVersionCode, c.code);
        EXPECT_EQ(manifest.forceUpdate, c.force);
        EXPECT_EQ(manifest.latestVersionName, c.versionName);
        EXPECT_EQ(manifest.updateLog, c.log);
    }
    // Leniency ends at a code of the wrong type, a top level that is not an object, and broken
    // JSON. These throw, whereas the empty body above reads as a manifest without a code.
    for (const char* bad : { R"({"latestVersionCode":"4"})", R"({"latestVersionCode":true})", "[1]", "\"x\"", "{" }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(VersionManifest::fromBody(QByteArray(bad)), FormatError);
    }
    // A body without a windows entry still yields an object there, not null.
    EXPECT_TRUE(VersionManifest::fromBody("{}").windows.is_object());
    EXPECT_THROW(PackageSource::fromJson(Json("x")), FormatError);
    // The digest is lowered on reading, so "ABC" becomes "abc" and can be compared directly with
    // the lower-case hex that md5OfFileInBackground returns.
    EXPECT_EQ(PackageSource::fromJson(Json::parse(R"({"downloadUrl":"https://h/a.zip","md5":"ABC"})")).md5, "abc");
}

// The name is the last segment of the URL's path, percent-decoded, or nothing if that could not
// serve as a plain file name. Decoding has to come before the checks: "..%2F..%2Fevil.zip" is a
// single segment in the URL but turns into "../../evil.zip".
TEST(VersionManifest, PackageNamesNeverLeaveTheFolder)
{
    struct Case {
        const char* url;
        std::optional<QString> name;
    };
    // The slash in "?token=1&x=/y#part" belongs to the query and does not split the path, so
    // "pkg.zip" remains. Windows drops a trailing dot or space and reserves device names even with
    // an extension, hence no name for "pkg.zip." and "nul.zip". The last two rows guard against
    // refusing too much: COM10 is not a reserved name, and "console" merely begins with "con".
    const std::vector<Case> cases {
        { "https://h/dl/Kestrine-1.0.1.zip", QStringLiteral("Kestrine-1.0.1.zip") },
        { "https://h/dl/pkg.zip?token=1&x=/y#part", QStringLiteral("pkg.zip") },
        { "https://h/dl/%E6%BE%84%E7%AC%BA.zip", QStringLiteral("澄笺.zip") },
        { "https://h/dl/", std::nullopt },
        { "https://h", std::nullopt },
        { "https://h/dl/.", std::nullopt },
        { "https://h/dl/%2E%2E", std::nullopt },
        { "https://h/dl/..%2F..%2Fevil.zip", std::nullopt },
        { "https://h/dl/a%5Cb.zip", std::nullopt },
        // Names a Windows path would read as a drive, a device or something else than written.
        { "https://h/dl/C%3Aapp.dll", std::nullopt },
        { "https://h/dl/C:app.dll", std::nullopt },
        { "https://h/dl/nul.zip", std::nullopt },
        { "https://h/dl/COM1", std::nullopt },
        { "https://h/dl/pkg.zip.", std::nullopt },
        { "https://h/dl/pkg%20", std::nullopt },
        { "https://h/dl/a%09b.zip", std::nullopt },
        { "https://h/dl/COM10.zip", QStringLiteral("COM10.zip") },
        { "https://h/dl/console.zip", QStringLiteral("console.zip") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // An expected nullopt equals nothing but an empty result, so a cleaned-up name in place of
        // a refusal would fail too.
        EXPECT_EQ(packageFileName(QUrl(QString::fromLatin1(c.url))), c.name);
    }
}

// The fixture installs build 3, so codes 3, 2, 3.9 and a missing code all give no update. The
// start-up check then ends without a word, while the manual check answers with a snack bar.
TEST_F(UpdateCheckTest, AnInstalledLatestBuildIsReportedOnlyByTheManualCheck)
{
    struct Case {
        const char* name;
        Json body;
    };
    const std::vector<Case> cases {
        { "same build", Json::parse(R"({"latestVersionCode":3,"latestVersionName":"1.0.0"})") },
        { "older build", Json::parse(R"({"latestVersionCode":2})") },
        { "no code", Json::parse(R"({"latestVersionName":"1.0.0"})") },
        { "3.9 reads as 3", Json::parse(R"({"latestVersionCode":3.9})") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.body);
        // The start-up check runs first, while no snack bar is up, so that one found afterwards
        // could only be its own.
        auto startup = UpdateChecker::checkAtStartup(context());
        ASSERT_TRUE(runUntilSettled(startup));
        EXPECT_TRUE(startup.isReady());
        EXPECT_EQ(host->currentSnackBar(), nullptr);
        EXPECT_EQ(host->modalCount(), 0);

        // Other screens run the manual check through the feature's provider.
        UpdateCheckOptions manual;
        manual.manual = true;
        auto check = container->read(updateCheckRunnerProvider)(context(), manual);
        ASSERT_TRUE(runUntilSettled(check));
        EXPECT_EQ(host->currentSnackBarText(), QStringLiteral("已是最新版本"));
        EXPECT_EQ(host->modalCount(), 0);
        // Clears the bar for the next row, whose start-up check is expected to leave none.
        host->hideCurrentSnackBar();
    }
    // 4.9 reads as 4: newer than build 3.
    publish(Json::parse(R"({"latestVersionCode":4.9})"));
    auto check = UpdateChecker::checkAtStartup(context());
    // Here the run settles because the dialog opened; the task itself goes on until the click
    // below.
    ASSERT_TRUE(runUntilSettled(check));
    ASSERT_NE(updateDialog(), nullptr);
    QTest::mouseClick(updateDialog()->laterButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return check.isReady(); }));
    // "稍后再说" in the start-up dialog stores the offered code, and it is the truncated 4 that is
    // stored.
    EXPECT_EQ(preferences->updateIgnoredCode(), 4);
}

// Each kind of failure is run through both checks: the start-up check swallows it, and the manual
// check shows one general text that does not name the cause.
TEST_F(UpdateCheckTest, FailuresAreToldOnlyByTheManualCheck)
{
    struct Case {
        const char* name;
        // A function and not a ready answer, so that each row sets up the stub when its turn comes
        // and replaces the row before it.
        std::function<void()> serve;
    };
    // Two rows are valid JSON with unusable content, one is a server error, and one is a page
    // where JSON was expected.
    const std::vector<Case> cases {
        { "code as text", [&] { publish(Json::parse(R"({"latestVersionCode":"4"})")); } },
        { "not an object", [&] { publish(Json::parse("[4]")); } },
        { "server error",
            [&] {
                service.on("GET", kCheckVersionPath,
                    [](const test::StubRequest&) { return test::StubResponse::text("down", "text/plain", 500); });
            } },
        { "not json",
            [&] {
                service.on("GET", kCheckVersionPath,
                    [](const test::StubRequest&) { return test::StubResponse::text("<html>", "text/html"); });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve();
        auto startup = UpdateChecker::checkAtStartup(context());
        ASSERT_TRUE(runUntilSettled(startup));
        EXPECT_EQ(host->currentSnackBar(), nullptr);

        UpdateCheckOptions manual;
        manual.manual = true;
        auto check = UpdateChecker::checkForUpdate(context(), manual);
        ASSERT_TRUE(runUntilSettled(check));
        EXPECT_EQ(host->currentSnackBarText(), QStringLiteral("检查更新失败，请稍后重试"));
        // Without this the next row's start-up check would find the old bar and seem to have
        // reported its failure.
        host->hideCurrentSnackBar();
    }
    // The request itself: a plain GET of the version file, asking for JSON, without a token.
    const auto requests = service.requestsTo(kCheckVersionPath);
    // Stops the test here if nothing was recorded, because back() on an empty list is undefined.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().header("accept"), std::optional<std::string>("application/json"));
    EXPECT_FALSE(requests.back().header("satoken").has_value());
}

// The version file's time limit runs on the run's clock: a service that never answers fails the
// check once that clock passed 10 s, without any real waiting.
TEST_F(UpdateCheckTest, AStalledVersionFileTimesOutOnTheRunsClock)
{
    service.stall("GET", kCheckVersionPath);
    const std::shared_ptr<AppUpdateService> updates = container->read(appUpdateServiceProvider);
    std::optional<UpdateStatus> status;
    std::exception_ptr error;
    // Starts the check without blocking on it. Its outcome goes to `status` or `error`, so
    // `running` becomes ready on success and on failure alike.
    QCoro::Task<bool> running = test::detail::settle<UpdateStatus>(updates->check(std::nullopt), status, error);
    // The timer has to exist before the clock moves. Time advanced earlier would not count towards
    // the limit, and the two steps below would no longer add up to it.
    ASSERT_TRUE(test::waitUntil([&] { return clock->hasTimerDueIn(std::chrono::seconds(10)); }));
    // 9999 ms is one short of the 10 s limit, so the check must still be waiting; the single
    // millisecond further down completes it.
    clock->advance(std::chrono::milliseconds(9999));
    // Lets queued events run, so that a time-out firing too early would show in the next line.
    QCoreApplication::processEvents();
    EXPECT_FALSE(running.isReady());
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return running.isReady(); }));
    ASSERT_TRUE(error);
    EXPECT_EQ(errorText(error), QStringLiteral("等待服务器响应超时，请稍后重试"));
    EXPECT_FALSE(status.has_value());
}

// The stored code 4 equals the offered one, so the start-up check keeps quiet. The manual check
// pays no attention to the stored code.
TEST_F(UpdateCheckTest, AnIgnoredCodeSilencesOnlyTheStartUpCheckUnlessMandatory)
{
    preferences->setUpdateIgnoredCode(4);
    publish(Json::parse(R"({"latestVersionCode":4,"latestVersionName":"1.0.1","updateLog":"","forceUpdate":false})"));
    auto startup = UpdateChecker::checkAtStartup(context());
    ASSERT_TRUE(runUntilSettled(startup));
    EXPECT_TRUE(startup.isReady());
    EXPECT_EQ(host->modalCount(), 0);

    // The manual check offers it anyway, and "稍后再说" stores nothing there.
    preferences->setUpdateIgnoredCode(2);
    // The stored 2 serves as a marker: if the manual dialog stored the offered code, the value
    // read back would be 4.
    UpdateCheckOptions manual;
    manual.manual = true;
    auto check = UpdateChecker::checkForUpdate(context(), manual);
    ASSERT_TRUE(runUntilSettled(check));
    UpdateDialog* dialog = updateDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(titleOf(dialog), QStringLiteral("发现新版本 1.0.1"));
    // The published log is empty, so the dialog falls back to a default sentence.
    EXPECT_EQ(dialog->findChild<QLabel*>("updateDialogLog")->text(), QStringLiteral("请更新到最新版本。"));
    ASSERT_NE(dialog->laterButton(), nullptr);
    EXPECT_EQ(dialog->laterButton()->text(), QStringLiteral("稍后再说"));
    EXPECT_EQ(dialog->updateButton()->text(), QStringLiteral("立即更新"));
    QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return check.isReady(); }));
    EXPECT_EQ(preferences->updateIgnoredCode(), 2);

    // A tap outside closes a dialog that is not mandatory, storing nothing.
    preferences->setUpdateIgnoredCode(3);
    // The stored 3 is not the offered 4, so the dialog comes again. The tap outside must leave the
    // 3 in place, unlike "稍后再说" at start-up, which would store 4.
    auto again = UpdateChecker::checkAtStartup(context());
    ASSERT_TRUE(runUntilSettled(again));
    ASSERT_NE(updateDialog(), nullptr);
    QTest::mouseClick(ModalLayer::containing(host->topModalContent()), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(test::waitUntil([&] { return again.isReady(); }));
    EXPECT_EQ(preferences->updateIgnoredCode(), 3);
}

// Both rows offer code 5 with code 5 already ignored, so forceUpdate alone decides. A JSON true
// overrides the ignored code, while the text "true" reads as false and leaves the check silent.
TEST_F(UpdateCheckTest, AMandatoryUpdateOffersOnlyUpdateNowAndCannotBeDismissed)
{
    struct Case {
        const char* name;
        Json force;
        bool mandatory;
    };
    const std::vector<Case> cases {
        { "true", Json(true), true },
        { "the text true", Json("true"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences->setUpdateIgnoredCode(5);
        Json body = Json::parse(R"({"latestVersionCode":5,"latestVersionName":"2.0","updateLog":"大更新"})");
        // Set as a JSON value and not pasted into the text, which keeps the boolean and the string
        // apart.
        body["forceUpdate"] = c.force;
        publish(body);
        auto startup = UpdateChecker::checkAtStartup(context());
        ASSERT_TRUE(runUntilSettled(startup));
        if (!c.mandatory) {
            // Ignored and not mandatory: the start-up check stays silent.
            EXPECT_TRUE(startup.isReady());
            EXPECT_EQ(host->modalCount(), 0);
            continue;
        }
        UpdateDialog* dialog = updateDialog();
        ASSERT_NE(dialog, nullptr);
        // A mandatory dialog has no such button at all, so code using laterButton() has to expect
        // null.
        EXPECT_EQ(dialog->laterButton(), nullptr);
        EXPECT_EQ(dialog->findChildren<QPushButton*>().size(), 1);
        EXPECT_EQ(dialog->findChild<QLabel*>("updateDialogLog")->text(), QStringLiteral("大更新"));
        QTest::mouseClick(ModalLayer::containing(host->topModalContent()), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(ModalLayer::containing(host->topModalContent()), Qt::Key_Escape);
        // Waits the full 30 ms so that a dialog wrongly closed by the tap or by Escape would be
        // gone when it is looked at.
        test::waitUntil([] { return false; }, 30);
        EXPECT_EQ(updateDialog(), dialog);
        EXPECT_FALSE(startup.isReady());

        // "立即更新" ends the check; without a package entry the learner is told.
        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return startup.isReady(); }));
        // The notice has a wait of its own, since it may come after the check has already ended.
        ASSERT_TRUE(test::waitUntil([&] { return host->currentSnackBarText() == QStringLiteral("未配置下载链接"); }));
        host->hideCurrentSnackBar();
    }
}

// The digest is published in upper case and still has to match the lower-case one computed from
// the file. The test then follows the package from the finished dialog to its bytes on disk and
// the folder that opens.
TEST_F(PackageDownloadTest, AMatchingDigestInAnyCaseSavesThePackageAndShowsTheFolder)
{
    Json windows;
    // The query must not end up in the file name: savedPackage() expects plain
    // "Kestrine-1.0.1.zip".
    windows["downloadUrl"] = packageUrl().toStdString() + "?channel=stable";
    windows["md5"] = packageMd5Upper().toStdString();
    AlertDialog* done = updateWith(windows);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(titleOf(done), QStringLiteral("下载完成"));
    EXPECT_EQ(messageOf(done),
        QStringLiteral("安装包已保存到：\n") + QDir::toNativeSeparators(savedPackage())
            + QStringLiteral("\n\n请先退出当前程序，解压文件后覆盖安装目录即可完成更新。"));
    EXPECT_EQ(done->button(0)->text(), QStringLiteral("知道了"));
    QFile saved(savedPackage());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), kPackageBytes);
    // Neither may a ".part" file be left beside the finished package.
    EXPECT_FALSE(QFile::exists(savedPackage() + ".part"));
    EXPECT_TRUE(explorer->revealed.isEmpty()); // the folder opens once the learner has read the dialog
    closeDialog();
    ASSERT_TRUE(test::waitUntil([&] { return !explorer->revealed.isEmpty(); }));
    // The folder is revealed once, and it is the folder that is passed, not the package file.
    EXPECT_EQ(explorer->revealed, QStringList { packageFolder() });
}

// Goes through a wrong digest, links refused for their form and a file the service does not have.
// In each row the learner gets a dialog with the reason, no file stays on disk and no folder is
// opened.
TEST_F(PackageDownloadTest, ARefusedOrFailedDownloadLeavesNothingUnderThePackagesName)
{
    struct Case {
        const char* name;
        std::string url;
        std::string md5;
        QString title;
        QString message;
        // How many requests this row should add at the HTTPS file stub.
        size_t requests;
    };
    const std::string good = packageUrl().toStdString();
    // Ends in the same file name as the good link but comes from the service without a
    // certificate, so the scheme is what gets it refused.
    const std::string plain = QString(service.origin() + "/files/Kestrine-1.0.1.zip").toStdString();
    const std::vector<Case> cases {
        { "digest mismatch", good, "0123456789abcdef0123456789abcdef", QStringLiteral("校验失败"),
            QStringLiteral("下载文件校验不匹配，为避免损坏请重新下载。"), 1 },
        { "plain http", plain, "", QStringLiteral("下载失败"), QStringLiteral("失败原因：下载链接必须是 https 地址"),
            0 },
        { "no file name", packageUrl("/files/").toStdString(), "", QStringLiteral("下载失败"),
            QStringLiteral("失败原因：下载链接中没有有效的文件名"), 0 },
        { "missing package", packageUrl("/files/Kestrine-1.0.1.zip.gone").toStdString(), "", QStringLiteral("下载失败"),
            QString(), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stub's record grows from row to row, so each row compares against the count before
        // its own download.
        const size_t before = files->requests().size();
        Json windows;
        windows["downloadUrl"] = c.url;
        windows["md5"] = c.md5;
        AlertDialog* shown = updateWith(windows);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(titleOf(shown), c.title);
        // An empty message marks a reason whose wording is not fixed here; such a row checks the
        // opening words alone.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(messageOf(shown), c.message);
        } else {
            EXPECT_TRUE(messageOf(shown).startsWith(QStringLiteral("失败原因："))) << messageOf(shown).toStdString();
        }
        closeDialog();
        EXPECT_EQ(files->requests().size() - before, c.requests);
        // Not even a hidden temporary file of the transfer.
        EXPECT_EQ(filesInPackageFolder(), QStringList());
        // Looks in the support folder as well, where a package or a partial file would lie if it
        // missed the packages' folder.
        EXPECT_EQ(
            QDir(storage.support()).entryList(QStringList { QStringLiteral("Kestrine*") }, QDir::Files), QStringList());
        EXPECT_TRUE(explorer->revealed.isEmpty());
    }
    // No download address at all.
    publish(Json::parse(R"({"latestVersionCode":4,"windows":{"md5":"x"}})"));
    // The windows entry exists but has a digest and no address. The update dialog still opens, and
    // the missing link is told after "立即更新".
    auto check = UpdateChecker::checkAtStartup(context());
    ASSERT_TRUE(runUntilSettled(check));
    ASSERT_NE(updateDialog(), nullptr);
    QTest::mouseClick(updateDialog()->updateButton(), Qt::LeftButton);
    // Snack bars queue: each earlier "正在下载" notice has its two seconds first.
    for (int i = 0; i < 4 && host->currentSnackBarText() != QStringLiteral("未配置下载链接"); ++i) {
        clock->advance(std::chrono::seconds(2));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(host->currentSnackBarText(), QStringLiteral("未配置下载链接"));
}

// The link ends in the very name of the preferences file, the one case where saving into the
// support folder itself would overwrite the settings.
TEST_F(PackageDownloadTest, APackageNamedLikeAProgramFileNeverReplacesIt)
{
    // The preferences live in the support folder under their own name; a package of that name
    // goes to the packages' folder and leaves them as they were.
    const QString preferencesFile = Preferences::defaultFilePath(*storage.folders());
    // The test proves something only if the preferences lie directly in the support folder, so
    // this is checked first.
    ASSERT_EQ(QFileInfo(preferencesFile).absolutePath(), QFileInfo(storage.support()).absoluteFilePath());
    const QByteArray kept = "[General]\nsessionUserId=7\n";
    {
        // The inner block closes the file, which writes the buffered bytes to disk before the
        // download starts.
        QFile file(preferencesFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kept);
    }
    const std::string path = "/files/" + QFileInfo(preferencesFile).fileName().toStdString();
    files->on("GET", path,
        [](const test::StubRequest&) { return test::StubResponse::text(kPackageBytes, "application/zip"); });
    // No digest is given, and the download still has to end in the finished dialog.
    Json windows;
    windows["downloadUrl"] = packageUrl(path).toStdString();
    AlertDialog* done = updateWith(windows);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(titleOf(done), QStringLiteral("下载完成"));
    const QString saved = QDir(packageFolder()).filePath(QFileInfo(preferencesFile).fileName());
    EXPECT_TRUE(messageOf(done).contains(QDir::toNativeSeparators(saved))) << messageOf(done).toStdString();
    closeDialog();
    QFile preferences(preferencesFile);
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    // Both files are read back: the preferences with their old bytes here, and the package under
    // the same name in its own folder below.
    EXPECT_EQ(preferences.readAll(), kept);
    QFile package(saved);
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_EQ(package.readAll().toStdString(), kPackageBytes);
}

// The digest is computed in the background, so a failure there has to travel back to the waiting
// side with its type and text intact.
TEST(PackageDigest, AFailureOnTheWorkerKeepsItsOwnMessage)
{
    test::TemporaryStorage storage;
    const QString file = storage.path(QStringLiteral("Support/package.zip"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        // Closed at the end of the block, so the worker reads the complete file and not one with
        // bytes still buffered.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(kPackageBytes));
    }
    EXPECT_EQ(test::await(md5OfFileInBackground(file)), packageMd5Upper().toLower());

    std::exception_ptr failure;
    // Caught by hand and kept, because both the type and the message of the same exception are
    // checked afterwards.
    try {
        test::await(md5OfFileInBackground(file + QStringLiteral(".gone")));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), StateError);
    EXPECT_TRUE(errorText(failure).startsWith(QStringLiteral("无法读取文件："))) << errorText(failure).toStdString();
}

TEST_F(UpdateCheckTest, TheVersionNameShowsAsWritten)
{
    publish(Json::parse(R"({"latestVersionCode":4,"latestVersionName":"1.0.1 <b>beta</b>","updateLog":"<i>log</i>"})"));
    auto check = UpdateChecker::checkAtStartup(context());
    ASSERT_TRUE(runUntilSettled(check));
    UpdateDialog* dialog = updateDialog();
    ASSERT_NE(dialog, nullptr);
    // The format has to be checked on its own: text() returns the raw string either way, but a
    // QLabel left at its automatic format would render "<b>beta</b>" as bold type.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    EXPECT_EQ(titleOf(dialog), QStringLiteral("发现新版本 1.0.1 <b>beta</b>"));
    // Closes the dialog so that the check can finish before the fixture takes the window away.
    QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return check.isReady(); }));
}

// A second download is refused with a StateError, not queued, while the first is still waiting for
// its answer.
TEST_F(PackageDownloadTest, OnlyOneDownloadRunsAtATime)
{
    files->stall("GET", "/files/slow.zip");
    auto first = PackageDownload::run(
        QUrl(packageUrl("/files/slow.zip")), storage.support(), QStringLiteral("slow.zip"), QString());
    // Once the request has reached the stub, the first download is certain to be under way and
    // cannot finish, as no answer will come.
    ASSERT_TRUE(test::waitUntil([&] { return !files->requestsTo("/files/slow.zip").empty(); }));
    EXPECT_TRUE(PackageDownload::isRunning());
    EXPECT_EQ(PackageDownload::runningFileName(), QStringLiteral("slow.zip"));
    auto second
        = PackageDownload::run(QUrl(packageUrl()), storage.support(), QStringLiteral("Kestrine-1.0.1.zip"), QString());
    EXPECT_THROW(test::await(std::move(second)), StateError);

    // Stopping the stub ends the first transfer with an error. Which error depends on the network
    // layer, so any exception will do.
    files->stop();
    EXPECT_ANY_THROW(test::await(std::move(first)));
    // The running mark must be cleared after a failure too, or no later download could start.
    EXPECT_FALSE(PackageDownload::isRunning());
    EXPECT_EQ(QDir(storage.support()).entryList(QDir::Files), QStringList());
}

} // namespace
