// What a filter change of the vocabulary book costs: a book of 20 000 words on the page at
// 1440 x 900 offscreen. One round changes the filter as the learner does (a category from the
// list, a status tile, a search, the review-first chip, "清除") and ends when the window has painted
// the new page of words. The figure is the median round (a shared machine adds its own delays to
// single rounds; the 90th percentile and the worst are printed too).
//
// The floor is the same window painted again with nothing changed, right after each change (so the
// two take turns and a busy moment of the machine meets both): a change cannot cost less than the
// paint of the page it leads to. Both sides are this thread's processor time (all of the work is on
// it; a shared machine's waits would only blur wall time), and the wall time of a change stays
// beside the ratio. The goal: below 6 (it was 4.4 to 4.7 in the runs that set it).
#include "app/app_theme.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "features/auth/auth_providers.h"
#include "features/vocabulary/domain/vocabulary_item.h"
#include "features/vocabulary/presentation/vocabulary_book_page.h"
#include "features/vocabulary/presentation/vocabulary_counts_bar.h"
#include "features/vocabulary/presentation/vocabulary_toolbar.h"

#include "bench_floor.h"
#include "bench_stats.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <functional>

using namespace kestrine;

namespace {

constexpr int kWords = 20'000;
constexpr int kRounds = 12;

class BenchLocalSession final : public SessionController {
public:
    QCoro::Task<SessionSnapshot> build() override { co_return SessionSnapshot::local(); }
};

void seed(AppDatabase& db)
{
    static const char* const statuses[] = { "new", "review", "mastered", "error", "new" };
    static const char* const frequencies[] = { "high", "medium", "low" };
    std::vector<LocalVocabulariesCompanion> rows;
    rows.reserve(kWords);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    for (int i = 0; i < kWords; ++i) {
        const CategoryInfo& category = CategoryInfo::all()[size_t(i) % CategoryInfo::all().size()];
        LocalVocabulariesCompanion optional;
        optional.phonetic = std::optional<QString>(QStringLiteral("/wɜːd%1/").arg(i));
        optional.pos = std::optional<QString>(QStringLiteral("n."));
        optional.meaningCn = std::optional<QString>(QStringLiteral("释义 %1：一个较长的中文解释").arg(i));
        optional.definitionEn
            = std::optional<QString>(QStringLiteral("an English definition of word number %1").arg(i));
        optional.category = std::optional<QString>(category.key);
        optional.frequency = std::optional<QString>(QString::fromLatin1(frequencies[i % 3]));
        optional.status = QString::fromLatin1(statuses[i % 5]);
        optional.note = i % 7 == 0 ? QStringLiteral("a note on this word") : QString();
        optional.createdAt = start.addSecs(i);
        rows.push_back(LocalVocabulariesCompanion::insert(
            { .ownerId = -1, .articleId = i % 3, .word = QStringLiteral("word%1").arg(i) }, std::move(optional)));
    }
    QCoro::waitFor(db.insertAll(std::move(rows)));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppTheme::light().apply(app);
    QTemporaryDir dir;
    auto db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("vellumix.sqlite")));
    seed(*db);

    std::vector<double> roundMs;
    std::vector<double> changeMs;
    std::vector<double> eventsMs;
    std::vector<double> roundCpuMs;
    std::vector<double> floorMs;
    std::vector<double> floorCpuMs;
    {
        ProviderContainer container({ appDatabaseProvider.overrideWithValue(db),
            sessionControllerProvider.overrideWith([] { return std::make_unique<BenchLocalSession>(); }) });
        VocabularyBookPage page(PageContext { &container, nullptr, nullptr });
        page.resize(1440, 900);
        page.show();
        while (page.bodyState() != QLatin1String("words")) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QCoreApplication::processEvents();
        VocabularyToolbar* toolbar = page.toolbar();

        std::vector<std::pair<const char*, std::function<void()>>> changes;
        for (int i = 0; i < 9; ++i) {
            changes.emplace_back("category", [toolbar, i] { emit toolbar->categoryBox()->activated(i); });
            changes.emplace_back("clear", [toolbar] { toolbar->clearButton()->click(); });
        }
        changes.emplace_back("status tile", [&page] { emit page.countsBar()->tileTapped(QStringLiteral("review")); });
        changes.emplace_back("review first", [toolbar] { toolbar->reviewFirstChip()->click(); });
        changes.emplace_back("search", [toolbar] {
            toolbar->searchField()->setText(QStringLiteral("word19"));
            emit toolbar->searchField()->returnPressed();
        });
        changes.emplace_back("clear", [toolbar] { toolbar->clearButton()->click(); });

        for (int round = 0; round < kRounds; ++round) {
            for (const auto& [name, change] : changes) {
                const bench::Stopwatch watch;
                change();
                const double changed = watch.wallMs();
                // Anything the change queued, then the paint of the whole window.
                QCoreApplication::processEvents();
                const double settled = watch.wallMs();
                page.repaint();
                roundMs.push_back(watch.wallMs());
                roundCpuMs.push_back(watch.cpuMs());
                changeMs.push_back(changed);
                eventsMs.push_back(settled - changed);
                // The floor: the same window painted again, nothing changed.
                const bench::Stopwatch plain;
                page.repaint();
                floorMs.push_back(plain.wallMs());
                floorCpuMs.push_back(plain.cpuMs());
                if (page.bodyState() != QLatin1String("words")) {
                    std::fprintf(stderr, "no words after %s\n", name);
                    return 1;
                }
            }
        }
    }
    QCoro::waitFor(db->close());

    std::vector<double> sorted = roundMs;
    std::sort(sorted.begin(), sorted.end());
    const double p90 = sorted[sorted.size() * 9 / 10];
    std::printf(
        "build type: %s\n%d words, %zu filter changes (median, 90th percentile, worst): %.2f ms, %.2f ms, %.2f ms\n",
        KESTRINE_BENCH_BUILD_TYPE, kWords, roundMs.size(), bench::median(roundMs), p90, sorted.back());
    std::printf("  of which the change itself %.2f ms and queued events %.2f ms (medians)\n", bench::median(changeMs),
        bench::median(eventsMs));
    std::printf("  plain repaint of the same window (median) %.2f ms\n", bench::median(floorMs));
    const double cpu = bench::median(roundCpuMs);
    const double floorCpu = bench::median(floorCpuMs);
    std::printf("filter change to repaint / plain repaint = %.2f (goal: below 6); %.2f ms against %.2f ms "
                "processor time, %.2f ms wall\n",
        cpu / floorCpu, cpu, floorCpu, bench::median(roundMs));
    return 0;
}
