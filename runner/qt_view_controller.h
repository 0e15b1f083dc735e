#pragma once

#include "view_controller.h"

#include <QPointer>

class QWidget;

namespace kestrine::runner {

class QtEngine;
class QtWindowSystem;

// A plain widget as the engine's view, adopted by the window system as a child window.
class QtViewController final : public ViewController {
public:
    QtViewController(QtWindowSystem& windows, int width, int height, const EngineProject& project);
    ~QtViewController() override;
    Q_DISABLE_COPY_MOVE(QtViewController)

    static ViewControllerFactory factory(QtWindowSystem& windows);

    Engine* engine() override;
    WindowHandle view() override { return _viewHandle; }
    std::optional<MessageResult> handleTopLevelMessage(WindowHandle, const WindowMessage&) override
    {
        return std::nullopt;
    }
    void forceRedraw() override;

private:
    QPointer<QWidget> _view;
    WindowHandle _viewHandle;
    std::unique_ptr<QtEngine> _engine;
};

} // namespace kestrine::runner
