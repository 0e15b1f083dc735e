#pragma once

#include "engine.h"
#include "engine_loader.h"
#include "engine_project.h"
#include "platform/plugin_registrar.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace kestrine::runner {

// The application library running in a Qt view. Its entry point runs once the event loop turns,
// after the plug-ins were registered; a frame counts as drawn once the library has built its view.
class QtEngine final : public QObject, public Engine {
    Q_OBJECT
public:
    QtEngine(EngineProject project, QWidget* view);
    Q_DISABLE_COPY_MOVE(QtEngine)

    // Loads the library; false (and logged) when it or its entry point is missing.
    bool start();
    void scheduleFrame();

    platform::PluginRegistrar& pluginRegistry() override { return _registry; }
    void reloadSystemFonts() override;
    void setNextFrameCallback(std::function<void()> callback) override { _nextFrame = std::move(callback); }

private:
    void runEntry();
    void drawFrame();

    EngineProject _project;
    QPointer<QWidget> _view;
    EngineLoader _loader;
    platform::PluginRegistrar _registry;
    bool _running = false;
    bool _framePending = false;
    std::function<void()> _nextFrame;
};

} // namespace kestrine::runner
