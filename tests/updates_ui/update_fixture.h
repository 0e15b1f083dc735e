/*
 * Sets up update checks and package downloads for the tests against loopback services.
 * UpdateCheckTest builds a container with a fake clock, its own preferences and a fake file
 * explorer, and puts an overlay host in a window; publish() sets the version file and context()
 * hands container and host to a check. PackageDownloadTest adds an HTTPS service with a test
 * certificate and takes a test from the published file through the update dialog to the dialog
 * that ends the download. SetUp has to run in that order, base first, because the helpers need the
 * host and the container.
 */
#pragma once

#include "core/async/clock.h"
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/preferences.h"
#include "core/storage/storage_providers.h"
#include "features/updates/presentation/update_checker.h"
#include "features/updates/presentation/update_dialog.h"
#include "features/updates/update_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"

#include "fake_platform.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrine::test {

inline const std::string kCheckVersionPath = "/uploads/ver/version.json";
inline const std::string kPackagePath = "/files/Kestrine-1.0.1.zip";
// The space after \x04 ends the escape; a hex digit in that place would be read as part of it.
inline const std::string kPackageBytes = "PK\x03\x04 the installer package";
// MD5 of kPackageBytes, in upper case.
inline QString packageMd5Upper()
{
    // Computed from the bytes, so it stays right when they change. Being upper case, it makes a
    // comparison fail unless the code under test ignores case.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(kPackageBytes), QCryptographicHash::Md5).toHex())
        .toUpper();
}

// The update check against a loopback service, on an overlay host of its own.
class UpdateCheckTest : public ::testing::Test {
protected:
    // Has to stay above `preferences`, whose initializer asks it for a path; members are
    // initialized in the order they are declared.
    test::TemporaryStorage storage;
    test::ServiceStub service;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // The container gets this same object, so a test can set the ignored code beforehand and read
    // back what a check stored.
    std::shared_ptr<Preferences> preferences
        = std::make_shared<Preferences>(storage.path(QStringLiteral("Support/prefs.ini")));
    std::shared_ptr<test::FakeFileExplorer> explorer = std::make_shared<test::FakeFileExplorer>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by `window` as its Qt parent, so it must not be deleted here and dangles once the
    // window is reset.
    OverlayHost* host = nullptr;

    // Further providers of a test's own.
    virtual std::vector<ProviderOverride> moreOverrides() { return {}; }

    void SetUp() override
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0+3"));
        AppConfig config;
        config.apiBaseUrl = QUrl(service.origin() + QStringLiteral("/api"));
        std::vector<ProviderOverride> overrides {
            appConfigProvider.overrideWithValue(config),
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(clock)),
            storage.override(),
            preferencesProvider.overrideWithValue(preferences),
            fileExplorerProvider.overrideWithValue(std::static_pointer_cast<platform::FileExplorer>(explorer)),
        };
        // Called from SetUp and not from a constructor, where a virtual call would not reach a
        // derived test's version.
        std::vector<ProviderOverride> more = moreOverrides();
        overrides.insert(overrides.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        window->resize(900, 640);
        // Works on the fake clock, so snack bars stay up until a test advances the time.
        host = new OverlayHost(clock, window.get());
        window->show();
    }
    void TearDown() override
    {
        QCoreApplication::setApplicationVersion(QString());
        // The window goes first and takes the host and its dialogs along while the container they
        // may use still exists.
        window.reset();
        container.reset();
    }

    // Carries plain pointers, so a check started with it must not run on after TearDown.
    PageContext context() { return PageContext { container.get(), nullptr, host }; }
    void publish(const Json& body) { service.onJson("GET", kCheckVersionPath, body); }

    // Null when nothing is open and also when the top dialog is of another kind.
    UpdateDialog* updateDialog() const { return qobject_cast<UpdateDialog*>(host->topModalContent()); }
    AlertDialog* alertDialog() const { return qobject_cast<AlertDialog*>(host->topModalContent()); }
    static QString titleOf(QWidget* dialog)
    {
        if (!dialog) {
            return {};
        }
        // The two kinds of dialog name their title label differently, so the alert's name is tried
        // first and the update dialog's second.
        auto* label = dialog->findChild<QLabel*>("alertTitle");
        if (!label) {
            label = dialog->findChild<QLabel*>("updateDialogTitle");
        }
        return label ? label->text() : QString();
    }
    static QString messageOf(QWidget* dialog)
    {
        auto* label = dialog ? dialog->findChild<QLabel*>("alertMessage") : nullptr;
        return label ? label->text() : QString();
    }
    // Runs a check until it ends or shows the update dialog.
    bool runUntilSettled(QCoro::Task<>& check)
    {
        // True does not mean that the check has ended: with the update dialog open it is still
        // unfinished. Callers tell the two apart through isReady() or updateDialog().
        return test::waitUntil([&] { return check.isReady() || updateDialog(); });
    }
};

// Downloads over HTTPS from a second loopback service that the test CA vouches for.
class PackageDownloadTest : public UpdateCheckTest {
protected:
    test::TestCertificateAuthority ca;
    std::unique_ptr<test::ServiceStub> files;

    void SetUp() override
    {
        UpdateCheckTest::SetUp();
        ca.trustInThisProcess();
        // Issued for "localhost", because a TLS client compares the host name as well as the
        // issuer.
        files = std::make_unique<test::ServiceStub>(ca.issue({ QStringLiteral("localhost") }));
        files->on("GET", kPackagePath,
            [](const test::StubRequest&) { return test::StubResponse::text(kPackageBytes, "application/zip"); });
    }

    QString packageUrl(const std::string& path = kPackagePath) const
    {
        return files->origin() + QString::fromStdString(path);
    }
    // Packages have a folder of their own in the support folder.
    QString packageFolder() const { return QDir(storage.support()).filePath(QStringLiteral("updates")); }
    QString savedPackage() const { return QDir(packageFolder()).filePath(QStringLiteral("Kestrine-1.0.1.zip")); }

    // Offers version 4 with `windows` and presses "立即更新"; false when no update dialog came.
    bool startUpdate(const Json& windows)
    {
        Json body = Json::parse(R"({"latestVersionCode":4,"latestVersionName":"1.0.1"})");
        body["windows"] = windows;
        publish(body);
        // A manual check, so that an ignored code stored earlier cannot keep the dialog away.
        UpdateCheckOptions manual;
        manual.manual = true;
        auto check = UpdateChecker::checkForUpdate(context(), manual);
        if (!runUntilSettled(check) || !updateDialog()) {
            ADD_FAILURE() << "no update dialog";
            return false;
        }
        QTest::mouseClick(updateDialog()->updateButton(), Qt::LeftButton);
        return true;
    }
    // The dialog that ends the download.
    AlertDialog* downloadDialog()
    {
        // While the update dialog is still on top alertDialog() gives null, so it is not taken for
        // the result. The long limit leaves room for a real transfer over TLS.
        if (!test::waitUntil([&] { return alertDialog() != nullptr; }, 15000)) {
            ADD_FAILURE() << "no dialog after the download";
            return nullptr;
        }
        return alertDialog();
    }
    // Offers version 4 with `windows`, presses "立即更新" and returns the dialog that follows.
    AlertDialog* updateWith(const Json& windows) { return startUpdate(windows) ? downloadDialog() : nullptr; }
    // Every file in the packages' folder, hidden ones included.
    QStringList filesInPackageFolder() const
    {
        // A folder that was never created lists as empty, which suits downloads refused before
        // they began.
        return QDir(packageFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    void closeDialog()
    {
        // Needs an alert dialog on top, as after updateWith(). The wait then leaves the overlay
        // empty for the next offer.
        QTest::mouseClick(alertDialog()->button(0), Qt::LeftButton);
        test::waitUntil([&] { return host->modalCount() == 0; });
    }
};

} // namespace kestrine::test
