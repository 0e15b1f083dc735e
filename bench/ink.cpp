// A 5,000-point stroke drawn on the ink editor by synthetic tablet events: the time each move event
// takes (painting included), then the time a save spends before the repository: the preview
// picture painted from the vectors and the vector file.
#include "features/tablet/presentation/ink_editor.h"
#include "features/tablet/presentation/ink_painter.h"

#include "bench_stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointingDevice>
#include <QTabletEvent>

#include <cmath>
#include <cstdio>

using namespace kestrine;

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
    QPointingDevice pen(QStringLiteral("pen"), 9001, QInputDevice::DeviceType::Stylus,
        QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1,
        2);
    const QRectF box = canvas->canvasRect();
    const auto send = [&](QEvent::Type type, int i) {
        // A spiral, so every sample moves past the threshold.
        const double t = i / 5000.0;
        const double angle = t * 60;
        const QPointF at(box.center().x() + std::cos(angle) * t * box.width() * 0.45,
            box.center().y() + std::sin(angle) * t * box.height() * 0.45);
        QTabletEvent event(type, &pen, at, canvas->mapToGlobal(at), 0.3 + 0.5 * t, 0, 0, 0, 0, 0, Qt::NoModifier,
            Qt::LeftButton, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(canvas, &event);
    };
    std::vector<double> moves;
    send(QEvent::TabletPress, 0);
    for (int i = 1; i < 5000; ++i) {
        QElapsedTimer timer;
        timer.start();
        send(QEvent::TabletMove, i);
        // The repaint the move asked for is part of its cost.
        canvas->repaint();
        moves.push_back(timer.nsecsElapsed() / 1e6);
    }
    send(QEvent::TabletRelease, 4999);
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
    std::printf("move event (median) = %.3f ms (goal: under 2 ms)\n", bench::median(moves));
    return 0;
}
