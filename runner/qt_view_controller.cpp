/*
 * Makes a bare widget, has the window system adopt it and starts an engine that draws into it. If
 * the engine cannot start it is dropped: engine() then returns null and forceRedraw does nothing,
 * while the view and its handle remain.
 */
#include "qt_view_controller.h"

#include "qt_engine.h"
#include "qt_window_system.h"

#include <QWidget>

namespace kestrine::runner {

QtViewController::QtViewController(QtWindowSystem& windows, int width, int height, const EngineProject& project)
    : _view(new QWidget())
{
    // The size comes in physical pixels and Qt wants logical ones: 1200 at ratio 1.5 becomes 800.
    const qreal ratio = _view->devicePixelRatioF();
    _view->resize(qRound(width / ratio), qRound(height / ratio));
    _viewHandle = windows.adopt(_view);
    _engine = std::make_unique<QtEngine>(project, _view);
    if (!_engine->start()) {
        _engine.reset();
    }
}

QtViewController::~QtViewController()
{
    // The library's widgets go while its code is still there to run their destructors.
    delete _view.data();
    _engine.reset();
}

ViewControllerFactory QtViewController::factory(QtWindowSystem& windows)
{
    // The factory keeps a reference, so the window system must outlive it.
    return [&windows](int width, int height, const EngineProject& project) -> std::unique_ptr<ViewController> {
        return std::make_unique<QtViewController>(windows, width, height, project);
    };
}

Engine* QtViewController::engine()
{
    return _engine.get();
}

void QtViewController::forceRedraw()
{
    if (_engine) {
        _engine->scheduleFrame();
    }
}

} // namespace kestrine::runner
