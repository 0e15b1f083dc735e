// A 5,000-point stroke drawn on the ink editor by synthetic tablet events: the time each move event
// takes (painting included), then the time a save spends before the repository: the preview picture
// painted from the vectors and the vector file.
//
// The floor of a move is what any Qt widget that draws under a pen must do for it: a bare QWidget
// of the canvas's size receives the same synthetic tablet events, draws each new segment into a
// kept picture (antialiased, round caps, the width following the pressure) and paints itself. The
// two take turns event by event, so a busy moment of the machine meets both, and both sides are
// this thread's processor time (all of the work is on it); the canvas's wall time stays beside the
// ratio. The goal: below 1.6 (it was 1.16 to 1.25 in the runs that set it). The save preparation
// has no such floor (nothing else here paints a preview or writes the vector file) and is printed
// without a goal.
#include "features/tablet/presentation/ink_editor.h"
#include "features/tablet/presentation/ink_painter.h"

#include "bench_floor.h"
#include "bench_stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTabletEvent>

#include <cmath>
#include <cstdio>

using namespace kestrine;

namespace {

// A bare pen surface: the segments so far in a picture, each move drawing one more.
class BarePenSurface final : public QWidget {
public:
    explicit BarePenSurface(QSize size)
    {
        resize(size);
        _picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
        _picture.fill(Qt::white);
    }

protected:
    void tabletEvent(QTabletEvent* event) override
    {
        event->accept();
        const QPointF at = event->position();
        if (event->type() == QEvent::TabletMove && _down) {
            const qreal width = 3 * (event->pressure() + 0.6);
            QPainter painter(&_picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(_last, at);
            update(QRectF(_last, at).normalized().adjusted(-width, -width, width, width).toAlignedRect());
        }
        _down = event->type() != QEvent::TabletRelease;
        _last = at;
    }
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        painter.drawImage(QPointF(0, 0), _picture);
    }

private:
    QImage _picture;
    QPointF _last;
    bool _down = false;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    InkEditor editor(PageContext {}, QStringLiteral("doc"), QStringLiteral("quote"), 0, std::nullopt);
    editor.resize(1280, 800);
    editor.show();
    while (editor.isLoading()) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    InkCanvas* canvas = editor.canvas();
    BarePenSurface bare(canvas->size());
    bare.show();
    QCoreApplication::processEvents();
    QPointingDevice pen(QStringLiteral("pen"), 9001, QInputDevice::DeviceType::Stylus,
        QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1,
        2);
    const QRectF box = canvas->canvasRect();
    const auto send = [&](QWidget* target, QEvent::Type type, int i) {
        // A spiral, so every sample moves past the threshold.
        const double t = i / 5000.0;
        const double angle = t * 60;
        const QPointF at(box.center().x() + std::cos(angle) * t * box.width() * 0.45,
            box.center().y() + std::sin(angle) * t * box.height() * 0.45);
        QTabletEvent event(type, &pen, at, target->mapToGlobal(at), 0.3 + 0.5 * t, 0, 0, 0, 0, 0, Qt::NoModifier,
            Qt::LeftButton, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(target, &event);
    };
    // One move event with the repaint it asked for, which is part of its cost.
    const auto move = [&](QWidget* target, int i) {
        const bench::Stopwatch watch;
        send(target, QEvent::TabletMove, i);
        target->repaint();
        return std::pair { watch.cpuMs(), watch.wallMs() };
    };
    std::vector<double> moves;
    std::vector<double> movesCpu;
    std::vector<double> bareMovesCpu;
    send(canvas, QEvent::TabletPress, 0);
    send(&bare, QEvent::TabletPress, 0);
    for (int i = 1; i < 5000; ++i) {
        const auto [cpu, wall] = move(canvas, i);
        moves.push_back(wall);
        movesCpu.push_back(cpu);
        bareMovesCpu.push_back(move(&bare, i).first);
    }
    send(canvas, QEvent::TabletRelease, 4999);
    send(&bare, QEvent::TabletRelease, 4999);
    double total = 0;
    for (double m : moves) {
        total += m;
    }
    std::printf("points kept = %lld\n", editor.state().pointCount());

    QElapsedTimer saving;
    saving.start();
    const QByteArray vectors = editor.state().drawing().encode();
    const QByteArray preview = InkPainter::previewPng(editor.state().strokes(), box.size());
    const double saveMs = saving.nsecsElapsed() / 1e6;
    std::printf("vector file %lld KB, preview %lld KB, save preparation = %.1f ms\n", qint64(vectors.size() / 1024),
        qint64(preview.size() / 1024), saveMs);
    std::printf("move event mean = %.3f ms\n", total / double(moves.size()));
    std::printf("move event / bare widget's move event = %.2f (goal: below 1.6); %.3f ms against %.3f ms processor "
                "time, %.3f ms wall\n",
        bench::median(movesCpu) / bench::median(bareMovesCpu), bench::median(movesCpu), bench::median(bareMovesCpu),
        bench::median(moves));
    return 0;
}
