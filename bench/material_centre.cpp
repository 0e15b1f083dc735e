// What the material centre costs with a large library: 500 of the learner's own materials, each
// with a cover file in the covers folder. It times the first paint of the grid (from building the
// tab until the grid has painted its first cards) and scrolling to the end one screen at a time,
// each screen painted. Covers are decoded on worker threads, so neither figure waits for a decode.
//
// The first paint is held against the same window painted again with nothing changed, right after
// it (so the two take turns and a busy moment of the machine meets both): building the tab cannot
// cost less than the paint it leads to. Both sides are this thread's processor time: the list is
// loaded before the rounds and the covers decode on workers the figure does not wait for, so all of
// the measured work is on it, and a shared machine's waits would only blur wall time. The wall time
// stays beside the ratio. The goal: below 10 (it was 6.6 to 7.1 in the runs that set it).
#include "bench_floor.h"
#include "bench_stats.h"
#include "bench_widgets.h"

#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/learner_watcher.h"
#include "core/storage/platform_folders.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/books/books_providers.h"
#include "features/home/presentation/material_grid.h"
#include "features/home/presentation/material_list_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace kestrine;

namespace {

constexpr int kMaterials = 500;
constexpr int kRounds = 20;

void seed(AppDatabase& db, const QString& covers)
{
    QDir().mkpath(covers);
    std::vector<UserMaterialsCompanion> rows;
    for (int i = 0; i < kMaterials; ++i) {
        const QString cover = QStringLiteral("%1/%2_cover.png").arg(covers).arg(i);
        QImage image(300, 420, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 37 % 360, 120, 160));
        image.save(cover, "PNG");
        const bool book = i % 3 != 2;
        rows.push_back(UserMaterialsCompanion::insert(
            { .userId = -1,
                .name = QStringLiteral("Material %1 with a longer title").arg(i),
                .type = book ? QStringLiteral("EPUB") : QStringLiteral("ARTICLE"),
                .fileSuffix = book ? QStringLiteral("epub") : QStringLiteral("url"),
                .sourceType = book ? QStringLiteral("upload_file") : QStringLiteral("remote_url") },
            { .description = QStringLiteral("A description of material %1 that runs over two lines.").arg(i),
                .category = QStringLiteral("ENGLISH"),
                .coverUrl = std::optional<QString>(cover),
                .author = std::optional<QString>(QStringLiteral("Author %1").arg(i)) }));
    }
    QCoro::waitFor(db.insertAll(std::move(rows)));
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::LocalBenchStorage storage;
    const QString root = storage.root;
    const std::shared_ptr<AppDatabase> db = storage.db;
    seed(*db, root + QStringLiteral("/covers"));
    ProviderContainer container(storage.overrides());
    QCoro::waitFor(container.future(sessionControllerProvider));
    // The list itself is loaded once before the rounds, for the learner the screens are told of: the
    // figure is the screen's.
    const LearnerWatcher learner(container, &app);
    QCoro::waitFor(container.future(localMaterialsProvider(learner.key())));

    std::vector<double> firstPaints;
    std::vector<double> firstPaintsCpu;
    std::vector<double> repaints;
    std::vector<double> repaintsCpu;
    std::vector<double> scrolls;
    for (int round = 0; round < kRounds; ++round) {
        QWidget window;
        window.resize(1440, 900);
        auto* layout = new QVBoxLayout(&window);
        const bench::Stopwatch watch;
        auto* view = new MaterialListView(MaterialListView::Kind::Own, PageContext { &container, nullptr, nullptr });
        bench::PaintCounter counter;
        view->grid()->installEventFilter(&counter);
        layout->addWidget(view);
        window.show();
        while (counter.paints == 0 || view->state() != QStringLiteral("grid")) {
            QCoreApplication::processEvents();
        }
        firstPaints.push_back(watch.wallMs());
        firstPaintsCpu.push_back(watch.cpuMs());
        // The floor: the same window painted again, nothing changed.
        const bench::Stopwatch plain;
        window.repaint();
        repaints.push_back(plain.wallMs());
        repaintsCpu.push_back(plain.cpuMs());

        QScrollBar* bar = view->gridScrollArea()->verticalScrollBar();
        QElapsedTimer timer;
        timer.start();
        while (bar->value() < bar->maximum()) {
            bar->setValue(std::min(bar->maximum(), bar->value() + view->gridScrollArea()->viewport()->height()));
            const int before = counter.paints;
            while (counter.paints == before) {
                QCoreApplication::processEvents();
            }
        }
        scrolls.push_back(timer.nsecsElapsed() / 1e6);
        settle();
    }
    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    std::printf("materials: %d with covers, window 1440x900, %d rounds\n", kMaterials, kRounds);
    std::printf("scroll to the end, one painted screen at a time (median) = %.1f ms\n", bench::median(scrolls));
    std::printf("plain repaint of the same window (median) = %.1f ms\n", bench::median(repaints));
    std::printf("first paint of the grid / plain repaint = %.1f (goal: below 10); %.1f ms against %.1f ms processor "
                "time, %.1f ms wall\n",
        bench::median(firstPaintsCpu) / bench::median(repaintsCpu), bench::median(firstPaintsCpu),
        bench::median(repaintsCpu), bench::median(firstPaints));
    container.flushDisposals();
    QCoro::waitFor(db->close());
    return 0;
}
