#pragma once

#include <QPointer>
#include <QWidget>

#include <deque>
#include <utility>

class QVariantAnimation;

namespace kestrine {

// The material centre's tab pages, side by side: a change of tab slides them, and a sideways drag
// (mouse, or touch as the system turns it into mouse events) moves them with the pointer; on release
// they come to rest on the nearer page, or on the next one in the direction of a quick flick. A drag
// that goes sideways takes the gesture from the widget it began on, so a card under it opens nothing.
class MaterialTabPager final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 300;
    // Sideways movement, in pixels, before a press becomes a drag.
    static constexpr int kDragSlop = 16;
    // Pixels per second above which a released drag moves on to the next page.
    static constexpr double kFlingSpeed = 400;

    explicit MaterialTabPager(QWidget* parent = nullptr);
    ~MaterialTabPager() override;
    Q_DISABLE_COPY_MOVE(MaterialTabPager)

    void addPage(QWidget* page);
    int count() const { return int(_pages.size()); }
    // The page the pager shows or is moving to.
    int currentIndex() const { return _target; }
    // The page it last came to rest on.
    int settledIndex() const { return _settled; }
    // Where the pages stand, in pages: 0.5 is halfway between the first and the second.
    double position() const { return _position; }
    bool isDragging() const { return _drag == Drag::Active; }

    // Shows a page at once.
    void setCurrentIndex(int index);
    // Slides to a page.
    void animateTo(int index);
    // The slide; a test may run it to its end with setCurrentTime(duration()).
    QVariantAnimation* slide() const { return _slide; }

Q_SIGNALS:
    // The pages came to rest on another page than before.
    void settled(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Pending, Active };

    void place();
    void slideTo(int index, const QEasingCurve& curve);
    void rest();
    bool handlesPointerOf(QObject* watched) const;
    bool pressed(QObject* watched, const QMouseEvent& event);
    bool moved(const QMouseEvent& event);
    bool released(const QMouseEvent& event);
    double releaseSpeed() const;

    QList<QWidget*> _pages;
    double _position = 0;
    int _target = 0;
    int _settled = 0;
    QVariantAnimation* _slide = nullptr;

    Drag _drag = Drag::None;
    QPointer<QWidget> _pressTarget;
    double _pressX = 0;
    double _pressY = 0;
    double _dragOriginX = 0;
    double _dragBase = 0;
    quint64 _pressTime = 0;
    bool _cancelling = false;
    // Recent pointer samples of the drag: event time in milliseconds and global x.
    std::deque<std::pair<quint64, double>> _samples;
};

} // namespace kestrine
