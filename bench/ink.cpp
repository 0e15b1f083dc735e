// A 5,000-point stroke drawn on the ink editor by synthetic tablet events: the time each move event
// takes (its painting included), then the time a save takes: the preview picture painted from the
// vectors, the vector file, both written as assets of a signed-in owner and the note row stored in a
// real database under a temporary storage root.
#include "core/async/clock.h"
#include "core/persistence/app_database.h"
#include "core/storage/app_paths.h"
#include "core/storage/platform_folders.h"
#include "features/study/data/study_repository.h"
#include "features/tablet/data/asset_store.h"
#include "features/tablet/data/tablet_repository.h"
#include "features/tablet/presentation/ink_editor.h"
#include "features/tablet/presentation/ink_painter.h"

#include "bench_stats.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

using namespace kestrine;

namespace {

constexpr int kInkBenchPoints = 5000;
constexpr qint64 kInkBenchOwner = 1;
constexpr int kInkBenchSaves = 5;

void inkBenchFill(AppDatabase& db)
{
    QCoro::waitFor(db.insert(NotebooksCompanion::insert({ .id = QStringLiteral("nb"),
        .ownerId = kInkBenchOwner,
        .name = QStringLiteral("Bench"),
        .colorValue = 0xFFCFE3D5,
        .englishLevel = 3 })));
    QCoro::waitFor(db.insert(DocumentsCompanion::insert({ .id = QStringLiteral("doc"),
        .notebookId = QStringLiteral("nb"),
        .ownerId = kInkBenchOwner,
        .title = QStringLiteral("Ink"),
        .originalContent = QStringLiteral("a quoted passage"),
        .content = QStringLiteral("a quoted passage") })));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InkEditor editor(PageContext {}, QStringLiteral("doc"), QStringLiteral("quoted"), 2, std::nullopt);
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
        // A spiral, so every sample moves past the movement threshold.
        const double t = i / double(kInkBenchPoints);
        const double angle = t * 60;
        const QPointF at(box.center().x() + std::cos(angle) * t * box.width() * 0.45,
            box.center().y() + std::sin(angle) * t * box.height() * 0.45);
        QTabletEvent event(type, &pen, at, canvas->mapToGlobal(at), 0.3 + 0.5 * t, 0, 0, 0, 0, 0, Qt::NoModifier,
            Qt::LeftButton, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(canvas, &event);
    };
    std::vector<double> moves;
    send(QEvent::TabletPress, 0);
    for (int i = 1; i < kInkBenchPoints; ++i) {
        QElapsedTimer timer;
        timer.start();
        send(QEvent::TabletMove, i);
        // The repaint the move asked for is part of its cost.
        canvas->repaint();
        moves.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    send(QEvent::TabletRelease, kInkBenchPoints - 1);

    // The save, as the editor runs it: preview painted from the vectors, then the repository.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Documents"));
    auto folders = std::make_shared<FixedPlatformFolders>(
        dir.filePath(QStringLiteral("Documents")), dir.filePath(QStringLiteral("Support")), dir.path());
    auto paths = std::make_shared<AppPaths>(folders);
    QDir().mkpath(dir.filePath(QStringLiteral("Documents/kestrine/db")));
    auto db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("Documents/kestrine/db/vellumix.sqlite")));
    inkBenchFill(*db);
    auto clock = std::make_shared<SystemClock>();
    auto study = std::make_shared<StudyRepository>(db, kInkBenchOwner, nullptr, clock);
    TabletRepository repository(
        db, kInkBenchOwner, std::make_shared<FileAssetStore>(kInkBenchOwner, paths), study, clock);
    std::vector<double> saves;
    qint64 vectorBytes = 0;
    qint64 previewBytes = 0;
    for (int round = 0; round < kInkBenchSaves; ++round) {
        QElapsedTimer saving;
        saving.start();
        const QByteArray preview = InkPainter::previewPng(editor.state().strokes(), box.size());
        const InkDrawing drawing = editor.state().drawing();
        QCoro::waitFor(
            repository.saveInk(QStringLiteral("doc"), QStringLiteral("quoted"), 2, drawing, preview, std::nullopt));
        saves.push_back(double(saving.nsecsElapsed()) / 1e6);
        vectorBytes = drawing.encode().size();
        previewBytes = preview.size();
    }
    QCoro::waitFor(db->close());

    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    std::printf("points kept = %lld of %d move events, canvas %.0f x %.0f\n", editor.state().pointCount(),
        kInkBenchPoints - 1, box.width(), box.height());
    std::printf("vector file %lld KB, preview %lld KB, save (preview, vector file, assets and row; median of %d) = "
                "%.1f ms\n",
        vectorBytes / 1024, previewBytes / 1024, kInkBenchSaves, bench::median(saves));
    std::printf("slowest move event = %.3f ms, mean = %.3f ms\n", *std::max_element(moves.begin(), moves.end()),
        std::accumulate(moves.begin(), moves.end(), 0.0) / double(moves.size()));
    std::printf("move event (median) = %.3f ms (goal: under 2 ms)\n", bench::median(moves));
    return 0;
}
