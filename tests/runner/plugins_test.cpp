/*
 * Drives the plug-ins behind the application's platform services, from registration and provider
 * lookup to the behaviour of single ones. Asynchronous calls are run to their end with await, and
 * a file dialog is answered by a call queued on qApp before the selector opens it. Desktop parts
 * give way to local ones where a test needs control: an object catches opened URLs, a scripted
 * source gives positions, and temporary folders hold the files. The default locale and the URL
 * handlers belong to the whole process, so the tests that change them put them back in their last
 * steps.
 */
#include "core/platform/platform_providers.h"
#include "core/session/file_dialog_providers.h"
#include "platform/connectivity.h"
#include "platform/file_selector.h"
#include "platform/gallery_saver.h"
#include "platform/geolocation.h"
#include "platform/platform_services.h"
#include "platform/plugin_names.h"
#include "platform/plugin_registrar.h"
#include "platform/secure_storage.h"
#include "platform/share_sheet.h"
#include "platform/system_proxy.h"
#include "platform/text_to_speech.h"
#include "platform/url_launcher.h"
#include "plugins/pictures_gallery_saver.h"
#include "plugins/platform_plugins.h"
#include "plugins/qt_connectivity.h"
#include "plugins/qt_file_selector.h"
#include "plugins/qt_geolocation.h"
#include "plugins/qt_text_to_speech.h"
#include "plugins/qt_url_launcher.h"
#include "plugins/unavailable_share_sheet.h"
#include "support/test_environment.h"
#include "support/wait.h"

#include "core/errors/app_failure.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QGeoPositionInfoSource>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace kestrine::runner {
namespace {

using kestrine::test::await;

TEST(PlatformPlugins, RegisteredInTheirFixedOrderAndReadBackByTheLibrary)
{
    // The whole list is compared, so a plug-in that is added, removed or moved in
    // registerPlatformPlugins needs the same change here.
    const QStringList order { platform::kConnectivityPlugin, platform::kFileSelectorPlugin,
        platform::kSecureStoragePlugin, platform::kTextToSpeechPlugin, platform::kGallerySaverPlugin,
        platform::kGeolocationPlugin, platform::kShareSheetPlugin, platform::kUrlLauncherPlugin };
    platform::PluginRegistrar registrar;
    registerPlatformPlugins(registrar);
    EXPECT_EQ(registrar.names(), order);

    const auto services = platform::PlatformServices::fromRegistrar(&registrar);
    ASSERT_TRUE(services.connectivity && services.fileSelector && services.secureStorage && services.textToSpeech
        && services.gallerySaver && services.geolocation && services.shareSheet && services.urlLauncher);
    // The pointers the library casts back are the plug-ins' interfaces, whatever else they derive from.
    EXPECT_NE(dynamic_cast<QtGeolocation*>(services.geolocation.get()), nullptr);
    EXPECT_NE(dynamic_cast<QtTextToSpeech*>(services.textToSpeech.get()), nullptr);
    EXPECT_NE(dynamic_cast<QtConnectivity*>(services.connectivity.get()), nullptr);
    // These two have no name in the order above: fromRegistrar supplies them without a plug-in of
    // the runner.
    EXPECT_TRUE(services.fileExplorer && services.systemProxy);
    EXPECT_EQ(await(services.systemProxy->getSystemProxy()), std::nullopt);
}

TEST(PlatformProviders, GiveWhatTheRunnerRegisteredUnlessReplaced)
{
    platform::PluginRegistrar registrar;
    registerPlatformPlugins(registrar);
    const platform::PlatformServices services = platform::PlatformServices::fromRegistrar(&registrar);
    const ProviderOverride registered = platformServicesProvider.overrideWithValue(services);
    {
        ProviderContainer container({ registered });
        // The runner's dialogs, opened where the application decides.
        const auto dialogs = std::dynamic_pointer_cast<RememberingFileSelector>(container.read(fileSelectorProvider));
        // This provider gives a wrapper and not the registered selector itself, so identity is
        // checked one level down, on the dialogs it wraps.
        ASSERT_NE(dialogs, nullptr);
        EXPECT_EQ(dialogs->dialogs(), services.fileSelector);
        EXPECT_EQ(container.read(textToSpeechProvider), services.textToSpeech);
        EXPECT_EQ(container.read(gallerySaverProvider), services.gallerySaver);
        EXPECT_EQ(container.read(geolocationProvider), services.geolocation);
        EXPECT_EQ(container.read(shareSheetProvider), services.shareSheet);
        EXPECT_EQ(container.read(urlLauncherProvider), services.urlLauncher);
        // Two null pointers would also pass the comparisons above; this shows that a registered
        // service really came through.
        EXPECT_NE(container.read(geolocationProvider), nullptr);
    }
    {
        auto replacement = std::make_shared<UnavailableShareSheet>();
        // The single overrides win over the services from the registrar. A null override counts as
        // a value too: geolocation then reads as null and does not fall back to the registered
        // plug-in, while the launcher, which is not replaced, still comes from it.
        ProviderContainer container({ registered, shareSheetProvider.overrideWithValue(replacement),
            geolocationProvider.overrideWithValue(nullptr) });
        EXPECT_EQ(container.read(shareSheetProvider), replacement);
        EXPECT_EQ(container.read(geolocationProvider), nullptr);
        EXPECT_EQ(container.read(urlLauncherProvider), services.urlLauncher);
    }
    {
        // Without the runner's plug-ins only the library's own services are there.
        ProviderContainer container;
        EXPECT_EQ(container.read(shareSheetProvider), nullptr);
        EXPECT_NE(container.read(fileExplorerProvider), nullptr);
    }
}

TEST(QtConnectivity, MapsReachabilityAndMedium)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    using C = platform::ConnectivityResult;
    struct Case {
        bool backend;
        R reachability;
        M medium;
        C expected;
    };
    // Without a backend the other two values are ignored, so Online over Ethernet still gives
    // other. Disconnected wins over the medium, so WiFi gives none. Site and Local reachability
    // count as connected, and there the medium decides.
    const std::vector<Case> cases {
        { false, R::Online, M::Ethernet, C::other },
        { true, R::Unknown, M::Unknown, C::other },
        { true, R::Disconnected, M::WiFi, C::none },
        { true, R::Online, M::Ethernet, C::ethernet },
        { true, R::Online, M::WiFi, C::wifi },
        { true, R::Site, M::Cellular, C::mobile },
        { true, R::Local, M::Bluetooth, C::bluetooth },
        { true, R::Online, M::Unknown, C::other },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtConnectivity::resultsFor(c.backend, c.reachability, c.medium), QList<C> { c.expected })
            << int(c.reachability) << " " << int(c.medium);
    }
    QtConnectivity connectivity;
    // The real network state differs from machine to machine, so only the number of results is
    // fixed.
    EXPECT_EQ(await(connectivity.check()).size(), 1);
}

TEST(QtFileSelector, NameFilters)
{
    // Extensions lose a leading dot and surrounding spaces, so ".pdf" and " txt " become *.pdf and
    // *.txt. A filter without a label uses its patterns as the label. The third filter has no
    // usable extension left and disappears, which is why three filters give two entries.
    const std::vector<platform::FileTypeFilter> filters {
        { QStringLiteral("书籍"), { QStringLiteral("epub"), QStringLiteral(".pdf"), QStringLiteral(" txt ") } },
        { QString(), { QStringLiteral("zip") } },
        { QStringLiteral("nothing"), { QStringLiteral(""), QStringLiteral(".") } },
    };
    EXPECT_EQ(QtFileSelector::nameFilters(filters),
        (QStringList { QStringLiteral("书籍 (*.epub *.pdf *.txt)"), QStringLiteral("*.zip (*.zip)") }));
}

// Finishes the open dialog as the learner would once it is on screen.
void answerDialog(const QString& choice)
{
    // The queued call runs only once an event loop turns, which happens after openFile has shown
    // its dialog. It must therefore be queued before openFile is awaited; afterwards nobody would
    // be left to close the dialog.
    QMetaObject::invokeMethod(
        qApp,
        [choice] {
            // The selector does not hand out its dialog, so it is looked up among the
            // application's top-level widgets.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                    if (choice.isEmpty()) {
                        // An empty choice stands for the learner cancelling.
                        dialog->reject();
                    } else {
                        dialog->selectFile(choice);
                        // accept is protected in QFileDialog but public in QDialog. The call is
                        // virtual, so the file dialog's own version still runs.
                        static_cast<QDialog*>(dialog)->accept();
                    }
                }
            }
        },
        Qt::QueuedConnection);
}

TEST(QtFileSelector, AnswersThePathOrNoneWhenCancelled)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("book.epub"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QtFileSelector selector;
    platform::FileDialogOptions options { folder.path(), {}, { { QStringLiteral("EPUB"), { QStringLiteral("epub") } } },
        {}, {} };
    // Each answer serves one dialog, so a new one is queued before each openFile.
    answerDialog(path);
    EXPECT_EQ(await(selector.openFile(options)), path);
    answerDialog(QString());
    EXPECT_EQ(await(selector.openFile(options)), std::nullopt);
}

TEST(QtFileSelector, TheDialogCarriesTheTitleItWasAskedFor)
{
    // Captured by reference; the await below does not return before the dialog is closed, so the
    // variable outlives the queued call that writes it.
    QString seen;
    QMetaObject::invokeMethod(
        qApp,
        [&seen] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                    seen = dialog->windowTitle();
                    // Closing the dialog lets pickFolder finish, with no folder chosen.
                    dialog->reject();
                }
            }
        },
        Qt::QueuedConnection);
    QtFileSelector selector;
    platform::FileDialogOptions options;
    options.title = QStringLiteral("选择备份保存位置");
    EXPECT_EQ(await(selector.pickFolder(options)), std::nullopt);
    EXPECT_EQ(seen, options.title);
}

// Qt's file model writes its dates in the process's locale (C.UTF-8 gives "15 Dec 2024"); the dialog
// writes them in the application's, as its other texts.
TEST(QtFileSelector, TheDialogWritesDatesInTheApplicationsLocale)
{
    // A default-constructed QLocale is a copy of the current default, kept here so that the last
    // line can restore it.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("backup.zip"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QDateTime modified(QDate(2024, 12, 15), QTime(10, 30));
    // The time can only be set while the file is open, so this comes before close.
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    QString shown;
    QMetaObject::invokeMethod(
        qApp,
        [&shown] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (!dialog || !dialog->isVisible()) {
                    continue;
                }
                // The object name that Qt's own file dialog gives to its detail view, the one with
                // a date column.
                auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
                if (details) {
                    // The file model reads the folder in the background, so the row may not exist
                    // yet when the dialog appears. The condition is tried again until the date
                    // text has been read.
                    kestrine::test::waitUntil([&] {
                        const QModelIndex root = details->rootIndex();
                        for (int row = 0; row < details->model()->rowCount(root); ++row) {
                            if (details->model()->index(row, 0, root).data().toString()
                                == QStringLiteral("backup.zip")) {
                                // Column 0 of Qt's file model is the name and column 3 the
                                // modification date.
                                shown = details->model()->index(row, 3, root).data().toString();
                            }
                        }
                        return !shown.isEmpty();
                    });
                }
                // Runs even if the row was not found, since openFile would otherwise keep waiting;
                // shown then stays empty and the comparison below fails.
                dialog->reject();
            }
        },
        Qt::QueuedConnection);
    QtFileSelector selector;
    platform::FileDialogOptions options;
    options.initialDirectory = folder.path();
    EXPECT_EQ(await(selector.openFile(options)), std::nullopt);
    // QLocale() is the Chinese default set above, so the expected text comes from the same locale
    // the dialog has to use.
    EXPECT_EQ(shown, QLocale().toString(modified, QLocale::ShortFormat));
    QLocale::setDefault(before);
}

// A real encoded image, because the saver recognises pictures by their bytes and takes a missing
// extension from them.
QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(PicturesGallerySaver, SavesBesideExistingFilesAndRejectsBadInput)
{
    QTemporaryDir root;
    // The folder does not exist yet, so the first save has to create it. It lies one level below
    // root so that "../escape.png" would land in root, where the check after the loop looks for
    // it.
    const QString folder = root.filePath(QStringLiteral("Pictures"));
    PicturesGallerySaver saver(folder);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString fileName;
        bool success;
        QString savedAs; // file name in the folder
        QString error;
    };
    // The rows share one folder and depend on their order: the first leaves photo.png behind, so
    // the same name in the second becomes "photo (1).png", with the number before the extension.
    // Names with a folder part are refused outright and not shortened to their last part.
    const std::vector<Case> cases {
        { "new name", pngBytes(), QStringLiteral("photo.png"), true, QStringLiteral("photo.png"), {} },
        { "taken name", pngBytes(), QStringLiteral("photo.png"), true, QStringLiteral("photo (1).png"), {} },
        { "extension from the bytes", pngBytes(), QStringLiteral("shot"), true, QStringLiteral("shot.png"), {} },
        { "folder in the name", pngBytes(), QStringLiteral("../escape.png"), false, {},
            QStringLiteral("图片文件名无效") },
        { "dot dot", pngBytes(), QStringLiteral(".."), false, {}, QStringLiteral("图片文件名无效") },
        { "not an image", QByteArray("hello"), QStringLiteral("x.png"), false, {}, QStringLiteral("不是可识别的图片") },
    };
    for (const Case& c : cases) {
        const platform::GallerySaveResult result = await(saver.saveImage(c.bytes, c.fileName));
        EXPECT_EQ(result.success, c.success) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        if (c.success) {
            EXPECT_EQ(result.path, QDir(folder).filePath(c.savedAs)) << c.name;
            QFile saved(result.path);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << c.name;
            // The file holds the bytes as given; an image encoded anew could differ.
            EXPECT_EQ(saved.readAll(), c.bytes) << c.name;
        }
    }
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("escape.png"))));

    // Without a name the saver makes one up, with the extension again taken from the bytes. Only
    // its start and end are compared, as the middle is not fixed.
    const platform::GallerySaveResult generated = await(saver.saveImage(pngBytes(), QString()));
    ASSERT_TRUE(generated.success);
    EXPECT_TRUE(QFileInfo(generated.path).fileName().startsWith(QStringLiteral("IMG_")));
    EXPECT_TRUE(generated.path.endsWith(QStringLiteral(".png")));
}

// QDesktopServices calls its handler by name through the meta-object, so open must be a slot and
// the class needs Q_OBJECT; the moc file included at the end belongs to it.
class UrlCatcher final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

TEST(QtUrlLauncher, OpensOnlyWebAddresses)
{
    UrlCatcher catcher;
    // With these handlers set, accepted addresses reach the catcher and no browser starts. They
    // are removed again before the catcher goes out of scope, since QDesktopServices would
    // otherwise keep a pointer to a dead object.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    struct Case {
        QString url;
        bool opened;
    };
    const std::vector<Case> cases {
        { QStringLiteral("https://example.com/a?b=c"), true },
        { QStringLiteral("HTTP://example.com"), true },
        { QStringLiteral("file:///usr/bin/env"), false },
        { QStringLiteral("javascript:alert(1)"), false },
        { QStringLiteral("https://"), false },
        { QStringLiteral("/relative/path"), false },
        { QString(), false },
    };
    QtUrlLauncher launcher;
    for (const Case& c : cases) {
        EXPECT_EQ(await(launcher.open(QUrl(c.url))), c.opened) << c.url.toStdString();
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Two rows expect true. A larger count would mean that an address was opened although the
    // launcher answered false.
    EXPECT_EQ(catcher.opened.size(), 2);
}

TEST(UnavailableShareSheet, ReportsUnavailable)
{
    UnavailableShareSheet sheet;
    EXPECT_EQ(await(sheet.share({ QStringLiteral("text"), QStringLiteral("subject"), {} })),
        platform::ShareStatus::unavailable);
}

TEST(QtGeolocation, GrantsUseAndHasNoReverseGeocoder)
{
    QtGeolocation geolocation;
    EXPECT_EQ(await(geolocation.checkPermission()), platform::LocationPermission::whileInUse);
    EXPECT_EQ(await(geolocation.requestPermission()), platform::LocationPermission::whileInUse);
    try {
        // await throws the task's exception here, so the next line is reached only if the lookup
        // succeeded.
        await(geolocation.placeNames({ 31.2, 121.5 }));
        ADD_FAILURE() << "reverse geocoding answered";
    } catch (const StateError& error) {
        EXPECT_EQ(error.toString(), QStringLiteral("当前平台不支持地址解析"));
    }
}

// Stands in for the desktop's location service, which this machine does not have.
class ScriptedPositionSource final : public QGeoPositionInfoSource {
public:
    explicit ScriptedPositionSource(QObject* parent)
        : QGeoPositionInfoSource(parent)
    {
    }

    // Counts requests that fail at once as well, since it is raised before the signal goes out.
    int requests = 0;
    // Answered inside requestUpdate, as a source that cannot start does.
    std::optional<QGeoPositionInfoSource::Error> failAtOnce;

    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return NoError; }
    void startUpdates() override { }
    void stopUpdates() override { }
    void requestUpdate(int) override
    {
        ++requests;
        if (failAtOnce) {
            // The signal is emitted before requestUpdate returns, so the plug-in has to cope with
            // an answer while it is still making the request. Without failAtOnce the request stays
            // open until the test emits a signal.
            Q_EMIT errorOccurred(*failAtOnce);
        }
    }

    // The time stamp is needed: Qt treats a position without a valid one as invalid, whatever its
    // coordinate.
    void answer(double latitude, double longitude)
    {
        Q_EMIT positionUpdated(QGeoPositionInfo(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc()));
    }
};

// What one caller of currentPosition received. The running task writes to position or error, so
// the object must keep its address, which is why askPosition puts it on the heap. The task is
// declared last and is therefore destroyed first, before the fields it writes to.
struct PositionAnswer {
    std::optional<platform::GeoPosition> position;
    std::exception_ptr error;
    QCoro::Task<bool> task;

    // Gives the text of a StateError, or an empty string if there was no error. An exception of
    // another type passes through to the test.
    QString failure() const
    {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const StateError& failed) {
            return failed.toString();
        }
        return {};
    }
};

// Runs the event loop until the answer came, for at most a few seconds.
bool settled(const PositionAnswer& answer)
{
    // The limit is 20000 ms. The wait ends as soon as the task is ready, so only a failing test
    // takes that long.
    return QTest::qWaitFor([&answer] { return answer.task.isReady(); }, 20000);
}

// Asks for the position without waiting for the answer.
std::unique_ptr<PositionAnswer> askPosition(QtGeolocation& geolocation)
{
    auto answer = std::make_unique<PositionAnswer>();
    // QCoro tasks start running when they are called, so the lookup has got as far as its first
    // wait when this returns. The tests rely on that when they use the scripted source right
    // afterwards.
    answer->task = kestrine::test::detail::settle(geolocation.currentPosition(), answer->position, answer->error);
    return answer;
}

TEST(QtGeolocation, CallersDuringOneLookupShareItsAnswer)
{
    using Error = QGeoPositionInfoSource::Error;
    struct Case {
        const char* name;
        std::function<void(ScriptedPositionSource&, QtGeolocation&)> end; // null: answered inside the request
        std::optional<Error> failAtOnce;
        std::optional<platform::GeoPosition> position;
        QString failure;
    };
    // A failed lookup has one of two texts: one for a source that works but brings no position,
    // including a shutdown while waiting, and one for a service that refuses access.
    const std::vector<Case> cases {
        { "a position", [](ScriptedPositionSource& s, QtGeolocation&) { s.answer(31.23, 121.47); }, {},
            platform::GeoPosition { 31.23, 121.47 }, {} },
        { "an invalid position", [](ScriptedPositionSource& s, QtGeolocation&) { Q_EMIT s.positionUpdated({}); }, {},
            {}, QStringLiteral("无法获取当前位置") },
        { "a timeout",
            [](ScriptedPositionSource& s, QtGeolocation&) { Q_EMIT s.errorOccurred(Error::UpdateTimeoutError); }, {},
            {}, QStringLiteral("无法获取当前位置") },
        { "access refused at once", nullptr, Error::AccessError, {}, QStringLiteral("没有可用的定位服务") },
        { "the program quits", [](ScriptedPositionSource&, QtGeolocation& g) { g.shutDown(); }, {}, {},
            QStringLiteral("无法获取当前位置") },
    };
    for (const Case& c : cases) {
        ScriptedPositionSource* source = nullptr;
        // The plug-in calls this when it needs a source. The parent it passes owns the object, so
        // source is only a plain pointer for the test to watch and steer.
        QtGeolocation geolocation([&source, &c](QObject* parent) {
            source = new ScriptedPositionSource(parent);
            source->failAtOnce = c.failAtOnce;
            return source;
        });
        const auto first = askPosition(geolocation);
        const auto second = askPosition(geolocation);
        ASSERT_NE(source, nullptr) << c.name;
        // An open lookup is joined by the second caller, so one request serves both. When the
        // error comes inside the request, the first lookup is over before the second caller asks,
        // and that one makes a request of its own.
        if (c.end) {
            EXPECT_EQ(source->requests, 1) << c.name << ": one request for both callers";
            c.end(*source, geolocation);
        } else {
            EXPECT_EQ(source->requests, 2) << c.name << ": an answer at once ends that lookup";
        }
        // Both callers must see the same end, either a position or a failure text. The presence of
        // a position is asserted before its values are read.
        for (PositionAnswer* answer : { first.get(), second.get() }) {
            ASSERT_TRUE(settled(*answer));
            EXPECT_EQ(answer->failure(), c.failure) << c.name;
            ASSERT_EQ(answer->position.has_value(), c.position.has_value()) << c.name;
            if (c.position) {
                EXPECT_DOUBLE_EQ(answer->position->latitude, c.position->latitude) << c.name;
                EXPECT_DOUBLE_EQ(answer->position->longitude, c.position->longitude) << c.name;
            }
        }
    }
}

TEST(QtGeolocation, ALaterCallStartsANewLookup)
{
    int sources = 0;
    ScriptedPositionSource* source = nullptr;
    QtGeolocation geolocation([&](QObject* parent) {
        ++sources;
        source = new ScriptedPositionSource(parent);
        return source;
    });
    const auto first = askPosition(geolocation);
    source->answer(1, 2);
    ASSERT_TRUE(settled(*first));
    ASSERT_TRUE(first->position);

    const auto second = askPosition(geolocation);
    // The count goes on from the first lookup, so 2 on this object shows that the source was kept
    // and asked again.
    EXPECT_EQ(source->requests, 2);
    source->answer(3, 4);
    ASSERT_TRUE(settled(*second));
    ASSERT_TRUE(second->position);
    EXPECT_DOUBLE_EQ(second->position->latitude, 3);

    // After the program's shutdown the source is made again.
    geolocation.shutDown();
    const auto third = askPosition(geolocation);
    // One source before the shutdown and one after it; source now points to the new one.
    EXPECT_EQ(sources, 2);
    source->answer(5, 6);
    ASSERT_TRUE(settled(*third));
    EXPECT_TRUE(third->position);
}

TEST(QtGeolocation, WaitingCallersFailWhenThePlugInGoes)
{
    auto geolocation
        = std::make_unique<QtGeolocation>([](QObject* parent) { return new ScriptedPositionSource(parent); });
    const auto waiting = askPosition(*geolocation);
    // Destroys the plug-in while a caller still waits. The caller must get an error and not hang,
    // and its answer object lives on to receive it.
    geolocation.reset();
    ASSERT_TRUE(settled(*waiting));
    EXPECT_EQ(waiting->failure(), QStringLiteral("无法获取当前位置"));
}

TEST(QtGeolocation, NoSourceMeansNoService)
{
    QtGeolocation geolocation([](QObject*) -> QGeoPositionInfoSource* { return nullptr; });
    const auto answer = askPosition(geolocation);
    ASSERT_TRUE(settled(*answer));
    // The same text as for refused access: for the caller, no source and no permission both mean
    // that there is no service.
    EXPECT_EQ(answer->failure(), QStringLiteral("没有可用的定位服务"));
}

TEST(QtTextToSpeech, RateScale)
{
    struct Case {
        double engineRate;
        double qtRate;
    };
    // The scale is logarithmic around 0.4, the normal speed: the result is log2(rate / 0.4), held
    // between -1 and 1. So 0.6 gives log2(1.5), about 0.585, and 0.8 gives 1. 0.1 would give -2
    // and 1.2 about 1.585, and both are cut to the limit. 0.0 has no logarithm and gives the
    // lowest rate.
    const std::vector<Case> cases { { 0.4, 0.0 }, { 0.8, 1.0 }, { 0.2, -1.0 }, { 0.1, -1.0 }, { 1.2, 1.0 },
        { 0.0, -1.0 }, { 0.6, 0.585 } };
    for (const Case& c : cases) {
        EXPECT_NEAR(QtTextToSpeech::qtRate(c.engineRate), c.qtRate, 0.001) << c.engineRate;
    }
}

TEST(QtTextToSpeech, EmptyTextEndsAtOnceAndStopCancels)
{
    QtTextToSpeech speech;
    // The spies are connected before speak is called, as a signal sent during the call would
    // otherwise be missed.
    QSignalSpy completed(&speech, &platform::TextToSpeech::completed);
    QSignalSpy cancelled(&speech, &platform::TextToSpeech::cancelled);
    QSignalSpy failed(&speech, &platform::TextToSpeech::error);
    // Text of spaces alone counts as empty: nothing is spoken, yet completed is still sent once,
    // so a caller waiting for the end goes on.
    await(speech.speak(QStringLiteral("   ")));
    // An error here means that the machine has no usable engine, so the counts below would say
    // nothing about the plug-in.
    if (!failed.isEmpty()) {
        GTEST_SKIP() << "no speech engine here";
    }
    EXPECT_EQ(completed.size(), 1);
    await(speech.stop());
    EXPECT_EQ(cancelled.size(), 0) << "nothing was being spoken";
}

} // namespace
} // namespace kestrine::runner

#include "plugins_test.moc"
