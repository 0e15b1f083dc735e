#include "qt_engine.h"

#include "font_configuration.h"
#include "platform/startup_marks.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QWidget>

#include <nlohmann/json.hpp>

namespace kestrine::runner {

namespace {
Q_LOGGING_CATEGORY(lcEngine, "kestrine.runner.engine", QtInfoMsg)
}

QtEngine::QtEngine(EngineProject project, QWidget* view)
    : _project(std::move(project))
    , _view(view)
    , _loader(_project.libraryPath())
{
}

bool QtEngine::start()
{
    platform::markStartup("loading the library");
    if (!_loader.load()) {
        qCCritical(lcEngine).noquote() << "cannot load the application library:" << _loader.errorString();
        return false;
    }
    platform::markStartup("library loaded");
    QMetaObject::invokeMethod(this, &QtEngine::runEntry, Qt::QueuedConnection);
    return true;
}

void QtEngine::runEntry()
{
    if (!_view) {
        return;
    }
    FontConfiguration::waitUntilLoaded();
    // The arguments as one JSON array of texts, for checks of what the library was started with.
    qCDebug(lcEngine).noquote()
        << "entry arguments:"
        << QString::fromStdString(
               nlohmann::json(_project.entryArguments).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (!_loader.run(_project.entryArguments, &_registry, _view)) {
        qCCritical(lcEngine).noquote() << _loader.errorString();
        // The window never shows; the program ends as when the window could not be opened.
        QCoreApplication::exit(1);
        return;
    }
    _running = true;
    scheduleFrame();
}

void QtEngine::scheduleFrame()
{
    if (_framePending) {
        return;
    }
    _framePending = true;
    QMetaObject::invokeMethod(this, &QtEngine::drawFrame, Qt::QueuedConnection);
}

void QtEngine::drawFrame()
{
    _framePending = false;
    if (!_running || !_view) {
        return;
    }
    _view->update();
    if (std::function<void()> callback = std::exchange(_nextFrame, nullptr)) {
        callback();
    }
}

void QtEngine::reloadSystemFonts()
{
    // Qt has taken up the new fonts by the time it reports the change; the view lays itself out again.
    if (!_view) {
        return;
    }
    for (QWidget* child : _view->findChildren<QWidget*>()) {
        child->updateGeometry();
    }
    _view->updateGeometry();
    _view->update();
}

} // namespace kestrine::runner
