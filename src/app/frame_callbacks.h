#pragma once

#include <QObject>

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

    QWidget* _view;
    std::vector<std::function<void()>> _pending;
    bool _scheduled = false;
};

} // namespace kestrine
