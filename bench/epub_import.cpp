// How long an EPUB import takes against plainly unpacking the same file: a generated book of about
// 20 MB (300 chapters of a few pages each, 100 pictures), imported end to end (metadata and cover,
// then every chapter converted to markdown and written with its pictures) into a fresh storage
// root, and unpacked with `unzip -q` into a fresh folder. The goal: the import costs less than
// three times the unpacking (the median ratio of runs made back to back).
#include "books/epub_builder.h"
#include "core/storage/app_paths.h"
#include "core/storage/platform_folders.h"
#include "features/books/data/local_epub_parser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>

using namespace kestrine;

namespace {

constexpr int kChapters = 300;
constexpr int kImages = 100;

QString g_book;
std::vector<double> g_importMs;
std::vector<double> g_unzipMs;

// Prose from a small vocabulary, so that chapters compress about as well as real text.
QString benchProse(QRandomGenerator& random, int words)
{
    static const QStringList vocabulary = QStringLiteral(
        "the of and to a in that it was he for on are as with his they at be this from I have or by one had not "
        "but what all were when we there can an your which their said if do will each about how up out them then "
        "she many some so these would other into has more her two like him see time could no make than first "
        "been its who now people my made over did down only way find use may water long little very after words "
        "called just where most know get through back much before go good new write our used me man too any day "
        "same right look think also around another came come work three word must because does part even place")
                                              .split(QLatin1Char(' '));
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0) {
            text += QLatin1Char(' ');
        }
        text += vocabulary.at(int(random.bounded(vocabulary.size())));
    }
    return text;
}

QString benchBuildBook(const QString& folder)
{
    QRandomGenerator random(2024);
    test::EpubBuilder book;
    book.withContainer(QStringLiteral("OEBPS/content.opf"));
    QStringList manifest { test::EpubBuilder::item(
        QStringLiteral("ncx"), QStringLiteral("toc.ncx"), QStringLiteral("application/x-dtbncx+xml")) };
    QStringList spine;
    std::vector<std::pair<QString, QString>> points;
    for (int i = 1; i <= kImages; ++i) {
        QByteArray picture(185 * 1024, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
        manifest.append(test::EpubBuilder::item(
            QStringLiteral("img%1").arg(i), QStringLiteral("Images/img%1.jpg").arg(i), QStringLiteral("image/jpeg")));
        book.add(QStringLiteral("OEBPS/Images/img%1.jpg").arg(i), picture, false);
    }
    for (int i = 1; i <= kChapters; ++i) {
        const QString href = QStringLiteral("Text/chapter%1.xhtml").arg(i);
        manifest.append(test::EpubBuilder::item(QStringLiteral("c%1").arg(i), href));
        spine.append(QStringLiteral("c%1").arg(i));
        points.emplace_back(QStringLiteral("Chapter %1").arg(i), href);
        QString body = QStringLiteral("<h1>Chapter %1</h1>").arg(i);
        if (i % 3 == 1) {
            body += QStringLiteral("<div class=\"figure\"><img src=\"../Images/img%1.jpg\" alt=\"Plate\"/></div>")
                        .arg((i - 1) / 3 + 1);
        }
        for (int p = 0; p < 50; ++p) {
            body += QStringLiteral("<p class=\"text\">%1 <em>%2</em> %3.</p>\n")
                        .arg(benchProse(random, 30), benchProse(random, 2), benchProse(random, 20));
        }
        book.addText(
            QStringLiteral("OEBPS/") + href, test::EpubBuilder::xhtml(QStringLiteral("Chapter %1").arg(i), body));
    }
    book.addText(QStringLiteral("OEBPS/content.opf"),
        test::EpubBuilder::opf(
            QStringLiteral("<dc:title>Bench</dc:title><meta name=\"cover\" content=\"img1\"/>"), manifest, spine));
    book.addText(QStringLiteral("OEBPS/toc.ncx"), test::EpubBuilder::ncx(points));
    const QString path = folder + QStringLiteral("/bench.epub");
    book.writeTo(path);
    return path;
}

double benchImportOnce()
{
    QTemporaryDir home;
    const auto paths
        = std::make_shared<AppPaths>(std::make_shared<FixedPlatformFolders>(home.path(), home.path(), home.path()));
    QCoro::waitFor(paths->root()); // the storage root exists before the clock starts
    QElapsedTimer timer;
    timer.start();
    const EpubMetaInfo info = QCoro::waitFor(LocalEpubParser::parseMetaInfo(paths, g_book));
    const std::vector<EpubChapter> chapters = QCoro::waitFor(LocalEpubParser::parseChapters(paths, g_book, 1));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return chapters.size() == size_t(kChapters) && info.coverPath ? ms : -1;
}

double benchUnzipOnce()
{
    QTemporaryDir target;
    QElapsedTimer timer;
    timer.start();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-q"), g_book, QStringLiteral("-d"), target.path() });
    const bool done = unzip.waitForFinished(120000) && unzip.exitCode() == 0;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return done ? ms : -1;
}

// Each iteration imports the book and unpacks it right after, so that both meet the same load.
void BM_ImportThenUnzip(benchmark::State& state)
{
    for (auto _ : state) {
        const double import = benchImportOnce();
        const double unzip = benchUnzipOnce();
        if (import < 0 || unzip < 0) {
            state.SkipWithError(import < 0 ? "incomplete import" : "unzip failed (is it installed?)");
            break;
        }
        state.SetIterationTime(import / 1000);
        g_importMs.push_back(import);
        g_unzipMs.push_back(unzip);
    }
}
BENCHMARK(BM_ImportThenUnzip)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

double benchBest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    g_book = benchBuildBook(folder.path());
    std::printf("%s build\n", KESTRINE_BENCH_BUILD_TYPE);
    std::printf(
        "book: %.1f MB, %d chapters, %d images\n", double(QFileInfo(g_book).size()) / (1 << 20), kChapters, kImages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!g_importMs.empty() && g_importMs.size() == g_unzipMs.size()) {
        // The ratio of each pair, import and unpacking run back to back, and its median: steadier
        // than a ratio of bests on a busy machine.
        std::vector<double> ratios;
        for (size_t i = 0; i < g_importMs.size(); ++i) {
            ratios.push_back(g_importMs[i] / g_unzipMs[i]);
        }
        std::sort(ratios.begin(), ratios.end());
        const double median = ratios[ratios.size() / 2];
        std::printf("\nbest of %zu:\n  epub import %.1f ms\n  unzip -q    %.1f ms\nmedian of the paired ratios:\n"
                    "  epub import / unzip = %.2f (goal: below 3)\n",
            g_importMs.size(), benchBest(g_importMs), benchBest(g_unzipMs), median);
    }
    return 0;
}
