#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QWidget;

namespace kestrine {

// Runs callbacks once after the next frame of a view has been drawn.
class FrameCallbacks final : public QObject {
    Q_OBJECT
public:
    explicit FrameCallbacks(QWidget* view);
    Q_DISABLE_COPY_MOVE(FrameCallbacks)

    // `callback` runs on the event-loop turn after the view's next paint.
    void add(std::function<void()> callback);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runPending();
    void watchTopLevel();

    QWidget* _view;
    // The view's top-level widget, which receives the update request of every frame even when
    // opaque pages cover the view itself and Qt skips its paint.
    QPointer<QWidget> _topLevel;
    std::vector<std::function<void()>> _pending;
    bool _scheduled = false;
};

} // namespace kestrine
