#pragma once

#include "core/navigation/page_context.h"
#include "core/platform/image_picker.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"

#include <QPointF>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kestrine {

// The floating round camera button over the notes tab on narrow windows. A tap takes a photo (the
// gallery picker stands in when the camera gives none), a long press opens a small menu, a drag
// moves it. A photo opens the photo preview. Below the circle a "今日" badge shows while today's
// log note exists. The shell builds a new bubble, at its default place, each time the notes tab
// comes back.
class ShootBubble final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    explicit ShootBubble(PageContext context, QWidget* parent = nullptr);
    ~ShootBubble() override;
    Q_DISABLE_COPY_MOVE(ShootBubble)

    // The stored position (left and top before clamping) and whether the default was set.
    QPointF storedPosition() const { return _position; }
    bool hasDefaultPosition() const { return _positioned; }
    bool showsBadge() const { return _badge; }

    // Asks the picker for a photo from `source` and opens the preview with it.
    QCoro::Task<> pick(ImageSource source);
    QCoro::Task<> openMenu();

Q_SIGNALS:
    // A pick ended: no photo, or the preview it opened was closed.
    void pickFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureDefaultPosition();
    void place();
    void updateBadge();
    // Listens to the day log of the learner last told.
    void follow();
    QSize screenSize() const;
    QCoro::Task<> awaitLongPress(int press);

    PageContext _context;
    ProviderSubscription _logSubscription;
    LearnerWatcher _learner;
    QPointF _position { 16, 120 };
    bool _positioned = false;
    bool _badge = false;
    bool _busy = false;
    bool _pressed = false;
    bool _dragging = false;
    bool _longPressed = false;
    int _press = 0;
    QPointF _pressGlobal;
    QPointF _lastGlobal;
    QWidget* _watchedParent = nullptr;
};

} // namespace kestrine
