/*
 * Runs runMainWindow to its end and checks the exit code: 1 when the application library cannot be
 * loaded, 0 after the window is closed. The first test works on a FakeWindowSystem with a
 * controller whose engine can be absent, and its loop hook sends the close. The other two use
 * QtWindowSystem with the real controller factory, where the data folder decides the outcome. In
 * the last one a windowShown handler takes the measurements and then closes the window, which lets
 * the call return.
 */
#include "bootstrap.h"
#include "engine.h"
#include "platform/plugin_registrar.h"
#include "qt_view_controller.h"
#include "qt_window_system.h"
#include "runner/fake_window_system.h"
#include "runner_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestrine::runner {
namespace {

using test::FakeWindowSystem;

// Stores the next-frame callback without calling it, so a run with this engine does not depend on
// a frame being drawn.
class MinimalEngine final : public Engine {
public:
    platform::PluginRegistrar& pluginRegistry() override { return _registry; }
    void reloadSystemFonts() override { }
    void setNextFrameCallback(std::function<void()> callback) override { nextFrame = std::move(callback); }
    std::function<void()> nextFrame;

private:
    platform::PluginRegistrar _registry;
};

// A null engine() stands for a library that did not load; the child window exists in both cases,
// so the engine alone decides the result. No message is answered here, which leaves the close to
// the code behind the controller.
class MinimalController final : public ViewController {
public:
    MinimalController(FakeWindowSystem& system, bool withEngine)
        : _view(system.addChildWindow())
        , _withEngine(withEngine)
    {
    }
    Engine* engine() override { return _withEngine ? &_engine : nullptr; }
    WindowHandle view() override { return _view; }
    std::optional<MessageResult> handleTopLevelMessage(WindowHandle, const WindowMessage&) override
    {
        return std::nullopt;
    }
    void forceRedraw() override { }

private:
    MinimalEngine _engine;
    WindowHandle _view;
    bool _withEngine;
};

TEST(RunMainWindow, ExitCodes)
{
    struct Case {
        const char* name;
        bool withEngine;
        int exitCode;
    };
    const std::vector<Case> cases { { "the library cannot be loaded", false, 1 }, { "the window is closed", true, 0 } };
    for (const Case& c : cases) {
        FakeWindowSystem system;
        bool loopRan = false;
        // Takes the place of the message loop: one close, then it returns. With no engine the run
        // must end before it gets here, so loopRan stays false.
        system.loop = [&loopRan](FakeWindowSystem& s) {
            loopRan = true;
            s.send(s.topLevel(), WindowMessage(MessageKind::close));
        };
        const bool withEngine = c.withEngine;
        const int exitCode = runMainWindow(system, EngineProject {},
            [&system, withEngine](int, int, const EngineProject&) -> std::unique_ptr<ViewController> {
                return std::make_unique<MinimalController>(system, withEngine);
            });
        EXPECT_EQ(exitCode, c.exitCode) << c.name;
        EXPECT_EQ(loopRan, c.withEngine) << c.name;
        EXPECT_FALSE(system.topLevel()) << c.name << ": the window object is gone, and its window with it";
    }
}

// The built library lies in the data folder beside the program; the tests are built beside it.
QString libraryDataFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/data"));
}

TEST(RunMainWindow, QtLibraryThatCannotBeLoadedEndsWithOne)
{
    QTemporaryDir empty;
    QtWindowSystem windows;
    int shown = 0;
    QObject::connect(&windows, &QtWindowSystem::windowShown, &windows, [&shown](QWidget*) { ++shown; });
    EngineProject project;
    project.dataFolder = empty.path();
    EXPECT_EQ(runMainWindow(windows, project, QtViewController::factory(windows)), 1);
    EXPECT_EQ(shown, 0);
}

TEST(RunMainWindow, QtShowsTheApplicationAndEndsWithZeroWhenClosed)
{
    if (!QFile::exists(QDir(libraryDataFolder()).filePath(QStringLiteral("libapp.so")))) {
        GTEST_SKIP() << "the application library is not built beside the tests";
    }
    QtWindowSystem windows;
    QString title;
    // Stays -1 unless the shown window has exactly one direct child, so the check for more than 0
    // fails for a wrong layout as well as for an empty view.
    int contentWidgets = -1;
    bool contentFills = false;
    // The window is measured here because it is gone once runMainWindow returns. The close is
    // queued so that it runs from the event loop, after the code that is showing the window has
    // finished.
    QObject::connect(&windows, &QtWindowSystem::windowShown, &windows, [&](QWidget* window) {
        title = window->windowTitle();
        const QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        if (children.size() == 1) {
            contentWidgets = int(children.first()->findChildren<QWidget*>().size());
            // geometry() is relative to the parent and rect() starts at 0,0, so equality means
            // that the content covers the whole window.
            contentFills = children.first()->geometry() == window->rect();
        }
        // As the user would: the window's close button.
        QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    });
    EngineProject project;
    project.dataFolder = libraryDataFolder();
    project.entryArguments = { "--foo", "a b" };

    EXPECT_EQ(runMainWindow(windows, project, QtViewController::factory(windows)), 0);
    EXPECT_EQ(title, QStringLiteral("vellumix_app"));
    EXPECT_GT(contentWidgets, 0) << "the application drew into the view";
    EXPECT_TRUE(contentFills);
    EXPECT_EQ(kestrine::engineArguments(), (QStringList { QStringLiteral("--foo"), QStringLiteral("a b") }));
}

} // namespace
} // namespace kestrine::runner
