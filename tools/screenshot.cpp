// screenshot: starts the application offscreen and writes a PNG of the whole window showing one
// route.
//
//   screenshot --route /notes --size 1280x720 --output notes.png
//              [--learner local|none|member|onboarding|loading] [--storage DIR] [--scale 2]
//              [--timeout-ms 10000] [--api URL] [--material-url URL] [--settle-ms 0]
//              [--replies FILE] [--seed materials|reader-document|imported-book|imported-pdf|imported-text]... [--click
//              TEXT]...
//
// --material-url passes a learning material with that address (named "示例网页素材") as the
// route's extra, for the web material page ("/materials/1/view").
// The storage root lives in a temporary folder unless --storage names one (its documents, support
// and temporary folders are DIR/Documents, DIR/Support and DIR/Temp; the home folder is DIR/Home).
// The learner is the local learner unless --learner says otherwise ("none": nobody, "member": a
// signed-in member, "onboarding": a member who has not chosen a level, "loading": the session never
// settles). The service is a closed
// loopback address unless --api names one, so a picture never depends on what the service answers.
// Secrets (the session and anonymous tokens) are kept in memory: a picture never touches a keyring.
// --replies FILE: a stand-in for the service on a loopback port answers from the canned replies in
// FILE (a JSON object of "METHOD /path" to the reply body; see tools/replies/), in place of --api.
// --seed NAME: rows put into the storage root first (tools/screenshot_seeds.h).
// --click TEXT: once the route is idle, the visible button, tab or menu entry with this text (an
// icon button: this tooltip) is clicked (in the order given, each followed by a wait), to show a
// dialog or a mode of the screen.
// The picture is taken once the event loop has been quiet for a moment, or when the time limit is
// reached.
#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "bootstrap.h"
#include "core/async/completion.h"
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/books/domain/learning_material.h"
#include "screenshot_seeds.h"
#include "tool_support.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <optional>

using namespace kestrine;

namespace {

// The member of the tool's signed-in sessions.
constexpr qint64 kMemberId = 1;

// Stands for the account repository: the session the tool was asked for.
class ChosenSession final : public SessionController {
public:
    explicit ChosenSession(std::optional<SessionSnapshot> snapshot)
        : _snapshot(std::move(snapshot))
    {
    }
    QCoro::Task<SessionSnapshot> build() override
    {
        if (!_snapshot) {
            // A session that never finishes loading.
            Completion<> never;
            co_await never;
        }
        // A member's requests carry that member's token: the session store keeps one (in memory) for
        // the member's id, as a sign-in would.
        if (_snapshot->isSignedIn()) {
            auto saving = ref().read(sessionStoreProvider)->save(QStringLiteral("screenshot-token"), kMemberId);
            co_await std::move(saving);
        }
        // A copy: the session may be built again.
        co_return SessionSnapshot(*_snapshot);
    }

private:
    std::optional<SessionSnapshot> _snapshot;
};

// The tool's secure store: secrets live in memory for the one picture.
class MemorySecureStorage final : public platform::SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto it = _values.constFind(key);
        co_return it == _values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        _values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        _values.remove(key);
        co_return;
    }

private:
    QMap<QString, QString> _values;
};

// A picture never opens a window of another program: the file explorer shows nothing.
class NoFileExplorer final : public platform::FileExplorer {
public:
    bool reveal(const QString&) override { return false; }
};

std::optional<std::optional<SessionSnapshot>> sessionNamed(const QString& name)
{
    UserSession member;
    member.setId(kMemberId);
    member.username = QStringLiteral("learner");
    member.nickname = QStringLiteral("学习者");
    member.email = QStringLiteral("learner@example.com");
    member.englishLevel = 3;
    if (name == QLatin1String("local")) {
        return std::optional<SessionSnapshot>(SessionSnapshot::local());
    }
    if (name == QLatin1String("none")) {
        return std::optional<SessionSnapshot>(SessionSnapshot::empty());
    }
    if (name == QLatin1String("member")) {
        member.onboardingComplete = true;
        return std::optional<SessionSnapshot>(SessionSnapshot::of(member));
    }
    if (name == QLatin1String("onboarding")) {
        member.onboardingComplete = false;
        return std::optional<SessionSnapshot>(SessionSnapshot::of(member));
    }
    if (name == QLatin1String("loading")) {
        return std::optional<SessionSnapshot>();
    }
    return std::nullopt;
}

// Runs the event loop until it has been quiet for `quietMs` (only the tool's own timer woke it),
// or until `limitMs` has passed; true when it became quiet.
bool waitUntilIdle(int quietMs, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    int wakes = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    auto connection
        = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [&wakes]() { ++wakes; });
    bool idle = false;
    while (elapsed.elapsed() < limitMs) {
        wakes = 0;
        QEventLoop loop;
        QTimer::singleShot(quietMs, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (wakes <= 2) {
            idle = true;
            break;
        }
    }
    QObject::disconnect(connection);
    return idle;
}

void fail(const QString& message)
{
    std::fprintf(stderr, "screenshot: %s\n", qPrintable(message));
}

// Clicks the visible button, tab or enabled menu entry under `root` whose text (without its
// mnemonic) is `text`, or an icon button whose tooltip is; false when there is none.
bool clickText(QWidget& root, const QString& text)
{
    const auto same = [&text](QString shown) { return shown.remove(QLatin1Char('&')) == text; };
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->isEnabled()
            && (same(button->text()) || (button->text().isEmpty() && same(button->toolTip())))) {
            button->click();
            return true;
        }
    }
    for (QTabBar* tabs : root.findChildren<QTabBar*>()) {
        for (int index = 0; tabs->isVisible() && index < tabs->count(); ++index) {
            if (same(tabs->tabText(index))) {
                tabs->setCurrentIndex(index);
                return true;
            }
        }
    }
    for (QAction* action : root.findChildren<QAction*>()) {
        if (action->isEnabled() && same(action->text())) {
            action->trigger();
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The scale factor must be known before the application starts.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--scale") == 0) {
            qputenv("QT_SCALE_FACTOR", argv[i + 1]);
        }
    }

    QString storage;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--storage") == 0) {
            storage = QDir(QString::fromLocal8Bit(argv[i + 1])).absolutePath();
        }
    }
    QTemporaryDir temporary;
    if (storage.isEmpty()) {
        if (!temporary.isValid()) {
            fail(QStringLiteral("cannot create a temporary folder"));
            return 1;
        }
        storage = temporary.path();
    }
    const QDir base(storage);
    for (const char* folder : { "Documents", "Support", "Temp", "Home" }) {
        base.mkpath(QString::fromLatin1(folder));
    }
    tools::useHome(base.filePath(QStringLiteral("Home")));

    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellumix_app"));
    QCoreApplication::setOrganizationName(QStringLiteral("com.vellumix"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a PNG of the application window showing one route."));
    parser.addHelpOption();
    const QCommandLineOption routeOption(QStringLiteral("route"), QStringLiteral("The location to open."),
        QStringLiteral("location"), QStringLiteral("/notes"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size in logical pixels."),
        QStringLiteral("WxH"), QStringLiteral("1280x720"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("The PNG file to write."),
        QStringLiteral("file"), QStringLiteral("screenshot.png"));
    // Not "--session": QApplication takes that one for the desktop's session management.
    const QCommandLineOption learnerOption(QStringLiteral("learner"),
        QStringLiteral("local, none, member, onboarding or loading."), QStringLiteral("kind"), QStringLiteral("local"));
    const QCommandLineOption storageOption(
        QStringLiteral("storage"), QStringLiteral("Folder for the storage root."), QStringLiteral("dir"));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"), QStringLiteral("Device pixel ratio."), QStringLiteral("factor"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout-ms"),
        QStringLiteral("Longest wait for the window to settle."), QStringLiteral("ms"), QStringLiteral("10000"));
    const QCommandLineOption apiOption(QStringLiteral("api"), QStringLiteral("The service's API base URL."),
        QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/api"));
    parser.addOptions(
        { routeOption, sizeOption, outputOption, learnerOption, storageOption, scaleOption, timeoutOption, apiOption });
    const QCommandLineOption materialUrlOption(QStringLiteral("material-url"),
        QStringLiteral("The address of a web material given to the route."), QStringLiteral("url"));
    parser.addOption(materialUrlOption);
    // Work that runs off the event loop (a browser engine loading a page) does not keep it busy.
    const QCommandLineOption settleOption(QStringLiteral("settle-ms"),
        QStringLiteral("Least time to let the route work before the picture."), QStringLiteral("ms"),
        QStringLiteral("0"));
    parser.addOption(settleOption);
    const QCommandLineOption repliesOption(QStringLiteral("replies"),
        QStringLiteral("A JSON file of canned service replies, served on a loopback port."), QStringLiteral("file"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
        QStringLiteral("Rows to put into the storage root first: %1.")
            .arg(tools::seedNames().join(QStringLiteral(", "))),
        QStringLiteral("name"));
    const QCommandLineOption clickOption(QStringLiteral("click"),
        QStringLiteral("Text of a button, tab or menu entry to click once the route is idle."), QStringLiteral("text"));
    parser.addOptions({ repliesOption, seedOption, clickOption });
    parser.process(application);

    const std::optional<QSize> size = tools::sizeFrom(parser.value(sizeOption));
    if (!size) {
        fail(QStringLiteral("the size must look like 1280x720"));
        return 2;
    }
    const auto session = sessionNamed(parser.value(learnerOption));
    if (!session) {
        fail(QStringLiteral("unknown learner: %1").arg(parser.value(learnerOption)));
        return 2;
    }

    if (!tools::seedStorage(base.filePath(QStringLiteral("Documents")), parser.values(seedOption))) {
        fail(QStringLiteral("unknown seed; the seeds are %1").arg(tools::seedNames().join(QStringLiteral(", "))));
        return 2;
    }
    tools::CannedService canned;
    if (parser.isSet(repliesOption) && !canned.start(parser.value(repliesOption))) {
        return 2;
    }

    QWidget host;
    host.setWindowTitle(VellumixApp::kTitle);
    host.resize(*size);
    EngineContext context;
    context.hostView = &host;
    context.overrides.push_back(sessionControllerProvider.overrideWith(
        [snapshot = *session]() { return std::make_unique<ChosenSession>(snapshot); }));
    AppConfig config = AppConfig::fromEnvironment();
    config.apiBaseUrl
        = QUrl(parser.isSet(repliesOption) ? canned.origin() + QStringLiteral("/api") : parser.value(apiOption));
    context.overrides.push_back(appConfigProvider.overrideWithValue(config));
    context.overrides.push_back(platformFoldersProvider.overrideWithValue(std::shared_ptr<PlatformFolders>(
        std::make_shared<FixedPlatformFolders>(base.filePath(QStringLiteral("Documents")),
            base.filePath(QStringLiteral("Support")), base.filePath(QStringLiteral("Temp"))))));
    context.overrides.push_back(secureStorageProvider.overrideWithValue(
        std::shared_ptr<platform::SecureStorage>(std::make_shared<MemorySecureStorage>())));
    context.overrides.push_back(fileExplorerProvider.overrideWithValue(
        std::shared_ptr<platform::FileExplorer>(std::make_shared<NoFileExplorer>())));
    bootstrap(context);
    host.show();

    const int limit = parser.value(timeoutOption).toInt();
    waitUntilIdle(100, limit);
    auto* app = host.findChild<VellumixApp*>();
    if (!app) {
        fail(QStringLiteral("the application did not start"));
        return 1;
    }
    if (parser.isSet(materialUrlOption)) {
        LearningMaterial material;
        material.id = 1;
        material.name = QStringLiteral("示例网页素材");
        material.url = parser.value(materialUrlOption);
        app->router().go(parser.value(routeOption), material);
    } else {
        app->router().go(parser.value(routeOption));
    }
    if (const int settle = parser.value(settleOption).toInt(); settle > 0) {
        QEventLoop settling;
        QTimer::singleShot(settle, &settling, &QEventLoop::quit);
        settling.exec();
    }
    if (!waitUntilIdle(250, limit)) {
        fail(QStringLiteral("the window kept changing; taking the picture anyway"));
    }
    for (const QString& text : parser.values(clickOption)) {
        if (!clickText(host, text)) {
            fail(QStringLiteral("nothing to click reads %1").arg(text));
            return 1;
        }
        if (!waitUntilIdle(250, limit)) {
            fail(QStringLiteral("the window kept changing; taking the picture anyway"));
        }
    }

    const QString output = parser.value(outputOption);
    if (!host.grab().save(output, "PNG")) {
        fail(QStringLiteral("cannot write %1").arg(output));
        return 1;
    }
    std::printf("%s %s\n", qPrintable(app->router().location()), qPrintable(QFileInfo(output).absoluteFilePath()));
    return 0;
}
