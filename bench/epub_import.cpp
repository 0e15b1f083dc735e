// How long an EPUB import takes against plainly unpacking the same file, and how much memory it
// takes. Two generated books of about 20 MB each, of the same 300 chapters of a few pages each and
// 100 pictures: in one each chapter is a file, in the other the chapters are sections of 100 files
// and the spine points three times into each (as manuals do). Most of those books is pictures, whose
// unpacking dominates both sides; books are mostly text, so a third book is: 100 chapters of 6 MB of
// XHTML in all, in the shape pandoc writes (prose, lists, code, tables) and three pictures. Each is
// imported end to end (metadata
// and cover, then every chapter converted to markdown and written with its pictures) into a fresh
// storage root, and unpacked with `unzip -q` into a fresh folder. Unpacking is the floor: an import
// inflates every file of the book and writes what it makes of them (the pictures as they are), as
// unzip inflates and writes each file, and a slower machine or disk slows both. Each import is
// followed by its unpacking, seven pairs a book, and the ratios are medians of the pairs' ratios.
// The goal is on processor time, the import's (every thread of this process) to unzip's (its
// process): the import spreads its chapters over the cores while unzip keeps to one, so on a
// machine shared with other work the wall-time ratio moved with the cores left free (1.8 to 3.5 on
// the machine that set the goal, printed for the reader). Goal: each import below 3 times unzip's
// processor time.
//
// Real-shaped books: a 65-chapter novel as EPUB 3 producers write one and a library reference as
// Sphinx writes one (bench_real_books.h), and the text-heavy book above, are measured as a learner
// meets them: the first import in a fresh process (each import in a process of its own, which then
// finds nothing of an import before it: not the memory, not the code's pages, not the compiled
// expressions), against `unzip -q` of the same book right after it, seven pairs a book, medians of
// the pairs' ratios of processor time. Goal: below 3.
//
// Memory: the peak resident memory an import adds to a fresh process, for both books, for a book of
// six chapters of 7 MB of prose each (pages near the most one page may cost), for the book that once
// took 3.35 GB: 490 KB holding four chapters of 120 MB each, for 20 KB holding one page of 19 MB
// whose lines sit in 16 quotations (each line once carried the marks of all 16: a 926 MB chapter,
// 2.7 GB), for 2 KB holding a page of 416 KB whose body is followed by blank sections (once a
// gigabyte), and for some 25 KB holding a page of 24 MB in windows-1252 whose declared entities
// double it (its text and expanded form once took 364 MB before its cost was weighed; it is refused).
// The goal: below 256 MB.
//
// Growth: two chapters that once cost the square of their size, each imported as a book of its own
// at a size and at four times it, in turns: 20 000 and 80 000 scripts and styles side by side (once
// taken out one by one, each a search and an erase in the body's children), and a paragraph with
// 10 000 and 40 000 comments between its words (each comment once looked for "--!>" to the end of
// the page). A linear import takes about four times as long at four times the size, a quadratic one
// sixteen. Each import runs in a fresh process, like the memory figures: most of a large page's
// time goes to taking in memory, and a page that found the memory another left (or one whose
// memory the import gave back after it) would not compare. Also a page whose lines of preformatted
// text sit in 16 quotations, and a page followed by blank sections after its body (each joined by
// copying the whole text again); a page whose doctype declares an entity of 256 KiB and 1 MiB of "&"
// (each "&" once looked for its ";" to the value's end: 7.1 s for 1 MiB), and a paragraph of 10 000
// and 40 000 bold and italic words side by side (each mark of "_" that did not stand once had the
// paragraph's marks settled again from its start). Goal: below 6 times, the medians of the import's
// processor time.
#include "bench_prose.h"
#include "bench_real_books.h"
#include "books/epub_builder.h"
#include "core/storage/app_paths.h"
#include "core/storage/platform_folders.h"
#include "features/books/data/local_epub_parser.h"
#include "support/process_status.h"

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
#include <fstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

using namespace kestrine;
using kestrine::bench::benchProse;

namespace {

constexpr int kChapters = 300;
constexpr int kImages = 100;
// The sectioned book: spine entries pointing into each file.
constexpr int kSections = 3;
// The text-heavy book.
constexpr int kTextChapters = 100;
constexpr int kTextPictures = 3;
// The real-shaped books.
constexpr int kNovelChapters = 65;
constexpr int kReferencePages = 150;

struct BenchBook {
    QString path;
    size_t chapters = 0;
    std::vector<double> importMs;
    std::vector<double> unzipMs;
    // Processor time: of this process (all its threads) for the import, of the unzip process.
    std::vector<double> importCpuMs;
    std::vector<double> unzipCpuMs;
};

// Processor time, user and system, of this process or of its children that have ended.
double benchRusageMs(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct BenchTimes {
    double wallMs = -1;
    double cpuMs = -1;
};

BenchBook g_book;
BenchBook g_sectioned;
BenchBook g_text;
// The real-shaped books, each import the first in a fresh process: the text-heavy book again, the
// novel and the reference.
BenchBook g_textFresh;
BenchBook g_novel;
BenchBook g_reference;

// One paragraph of prose around a word or two set apart by `inlineTag` ("em", "code").
QString benchParagraph(QRandomGenerator& random, const QString& inlineTag, const QString& attributes = QString())
{
    return QStringLiteral("<p%1>%2 <%3>%4</%3> %5.</p>\n")
        .arg(attributes, benchProse(random, 30), inlineTag, benchProse(random, 2), benchProse(random, 20));
}

// Adds the package document (and, with `points`, the NCX beside it) and writes the book to `path`.
QString benchWriteBook(test::EpubBuilder& book, const QString& opfFolder, const QString& metadata,
    const QStringList& manifest, const QStringList& spine, const std::vector<std::pair<QString, QString>>& points,
    const QString& path)
{
    book.addText(opfFolder + QStringLiteral("content.opf"), test::EpubBuilder::opf(metadata, manifest, spine));
    if (!points.empty()) {
        book.addText(opfFolder + QStringLiteral("toc.ncx"), test::EpubBuilder::ncx(points));
    }
    book.writeTo(path);
    return path;
}

// The book: 300 chapters and 100 pictures. With `sections` above 1 the chapters are sections of
// files holding that many each, and the spine and the table of contents point at each section
// ("chapter1.xhtml#s2"), as manuals do: the same text and pictures, which the import writes as one
// chapter per file.
QString benchBuildBook(const QString& folder, int sections)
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
    QString body;
    for (int i = 1; i <= kChapters; ++i) {
        const int file = (i - 1) / sections + 1;
        const QString path = QStringLiteral("Text/chapter%1.xhtml").arg(file);
        const QString href = sections > 1 ? path + QStringLiteral("#s%1").arg(i) : path;
        manifest.append(test::EpubBuilder::item(QStringLiteral("c%1").arg(i), href));
        spine.append(QStringLiteral("c%1").arg(i));
        points.emplace_back(QStringLiteral("Chapter %1").arg(i), href);
        body += QStringLiteral("<h1 id=\"s%1\">Chapter %1</h1>").arg(i);
        if (i % 3 == 1) {
            body += QStringLiteral("<div class=\"figure\"><img src=\"../Images/img%1.jpg\" alt=\"Plate\"/></div>")
                        .arg((i - 1) / 3 + 1);
        }
        for (int p = 0; p < 50; ++p) {
            body += benchParagraph(random, QStringLiteral("em"), QStringLiteral(" class=\"text\""));
        }
        if (i % sections == 0) {
            book.addText(QStringLiteral("OEBPS/") + path,
                test::EpubBuilder::xhtml(QStringLiteral("Chapter %1").arg(file), body));
            body.clear();
        }
    }
    return benchWriteBook(book, QStringLiteral("OEBPS/"),
        QStringLiteral("<dc:title>Bench</dc:title><meta name=\"cover\" content=\"img1\"/>"), manifest, spine, points,
        folder + QStringLiteral("/bench%1.epub").arg(sections));
}

// Chapters of 7 MB of prose each: near the most a page may cost of the import's working memory.
QString benchBuildLongChapters(const QString& folder)
{
    QRandomGenerator random(7);
    test::EpubBuilder book;
    book.withContainer(QStringLiteral("OEBPS/content.opf"));
    QStringList manifest;
    QStringList spine;
    for (int i = 1; i <= 6; ++i) {
        QString body;
        while (body.size() < 7 * 1000 * 1000) {
            body += benchParagraph(random, QStringLiteral("em"));
        }
        manifest.append(test::EpubBuilder::item(QStringLiteral("c%1").arg(i), QStringLiteral("c%1.xhtml").arg(i)));
        spine.append(QStringLiteral("c%1").arg(i));
        book.addText(QStringLiteral("OEBPS/c%1.xhtml").arg(i), test::EpubBuilder::xhtml(QStringLiteral("Long"), body));
    }
    return benchWriteBook(book, QStringLiteral("OEBPS/"), QStringLiteral("<dc:title>Long</dc:title>"), manifest, spine,
        {}, folder + QStringLiteral("/long.epub"));
}

// A book as text-heavy books are, in the shape pandoc writes them: 100 chapters of about 60 KB of
// XHTML each (6 MB in all), of sections of prose with marks, links and character references, lists
// of paragraphs, code blocks whose lines are spans with an empty anchor each, and tables with a head
// and a body, and three pictures.
QString benchBuildTextBook(const QString& folder)
{
    QRandomGenerator random(80);
    test::EpubBuilder book;
    book.withContainer(QStringLiteral("EPUB/content.opf"));
    QStringList manifest { test::EpubBuilder::item(
        QStringLiteral("ncx"), QStringLiteral("toc.ncx"), QStringLiteral("application/x-dtbncx+xml")) };
    QStringList spine;
    std::vector<std::pair<QString, QString>> points;
    for (int i = 1; i <= kTextPictures; ++i) {
        QByteArray picture(60 * 1024, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
        manifest.append(test::EpubBuilder::item(
            QStringLiteral("fig%1").arg(i), QStringLiteral("media/fig%1.png").arg(i), QStringLiteral("image/png")));
        book.add(QStringLiteral("EPUB/media/fig%1.png").arg(i), picture, false);
    }
    int codeBlocks = 0;
    for (int i = 1; i <= kTextChapters; ++i) {
        QString body = QStringLiteral("<section id=\"ch%1\" class=\"level1\">\n<h1>%1 %2</h1>\n")
                           .arg(i)
                           .arg(benchProse(random, 4));
        if (i % (kTextChapters / kTextPictures) == 0) {
            body += QStringLiteral("<figure><img src=\"../media/fig%1.png\" alt=\"Figure\" />"
                                   "<figcaption>%2</figcaption></figure>\n")
                        .arg(i / (kTextChapters / kTextPictures))
                        .arg(benchProse(random, 6));
        }
        while (body.size() < 60 * 1000) {
            body += QStringLiteral("<section class=\"level2\">\n<h2>%1</h2>\n").arg(benchProse(random, 5));
            for (int p = 0; p < 4; ++p) {
                body += QStringLiteral("<p>%1 <em>%2</em> %3, <a href=\"ch%4.xhtml#s%5\">%6</a>&#160;%7 "
                                       "<code>%8()</code> %9&nbsp;&amp; %10.</p>\n")
                            .arg(benchProse(random, 25), benchProse(random, 2), benchProse(random, 12))
                            .arg(random.bounded(1, kTextChapters + 1))
                            .arg(p)
                            .arg(benchProse(random, 3), benchProse(random, 8), benchProse(random, 1),
                                benchProse(random, 10), benchProse(random, 6));
            }
            body += QStringLiteral("<ul>\n");
            for (int item = 0; item < 4; ++item) {
                body += QStringLiteral("<li><p><strong>%1</strong>: %2</p></li>\n")
                            .arg(benchProse(random, 2), benchProse(random, 18));
            }
            body += QStringLiteral("</ul>\n<div class=\"sourceCode\" id=\"cb%1\"><pre class=\"sourceCode\">"
                                   "<code class=\"sourceCode\">")
                        .arg(++codeBlocks);
            for (int line = 1; line <= 8; ++line) {
                body += QStringLiteral("<span id=\"cb%1-%2\"><a href=\"#cb%1-%2\" aria-hidden=\"true\" "
                                       "tabindex=\"-1\"></a><span class=\"kw\">def</span> %3(x):"
                                       " <span class=\"cf\">return</span> x &lt; %2</span>\n")
                            .arg(codeBlocks)
                            .arg(line)
                            .arg(benchProse(random, 1));
            }
            body += QStringLiteral("</code></pre></div>\n<table>\n<thead>\n<tr class=\"header\">"
                                   "<th>Name</th><th>Meaning</th></tr>\n</thead>\n<tbody>\n");
            for (int row = 0; row < 5; ++row) {
                body += QStringLiteral("<tr class=\"odd\"><td><code>%1</code></td><td>%2</td></tr>\n")
                            .arg(benchProse(random, 1), benchProse(random, 10));
            }
            body += QStringLiteral("</tbody>\n</table>\n</section>\n");
        }
        body += QStringLiteral("</section>\n");
        const QString href = QStringLiteral("text/ch%1.xhtml").arg(i);
        manifest.append(test::EpubBuilder::item(QStringLiteral("ch%1").arg(i), href));
        spine.append(QStringLiteral("ch%1").arg(i));
        points.emplace_back(QStringLiteral("Chapter %1").arg(i), href);
        book.addText(QStringLiteral("EPUB/") + href,
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n<html "
                           "xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
                           "xml:lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n<title>Chapter %1</title>\n"
                           "<link rel=\"stylesheet\" type=\"text/css\" href=\"../styles/stylesheet1.css\" />\n"
                           "</head>\n<body epub:type=\"bodymatter\">\n%2</body>\n</html>\n")
                .arg(i)
                .arg(body));
    }
    return benchWriteBook(book, QStringLiteral("EPUB/"),
        QStringLiteral("<dc:title>Text</dc:title><dc:creator>Bench</dc:creator>"), manifest, spine, points,
        folder + QStringLiteral("/text.epub"));
}

// The book that once took 3.35 GB and 41 s: four chapters of 120 MB that pack into 490 KB.
QString benchBuildHugeChapters(const QString& folder)
{
    QByteArray chapter = "<?xml version=\"1.0\" encoding=\"utf-8\"?><html><body><p>";
    chapter.append(120 * 1000 * 1000, 'a');
    chapter.append("</p></body></html>");
    test::EpubBuilder book;
    book.withContainer(QStringLiteral("content.opf"));
    QStringList manifest;
    QStringList spine;
    for (int i = 1; i <= 4; ++i) {
        manifest.append(test::EpubBuilder::item(QStringLiteral("c%1").arg(i), QStringLiteral("c%1.xhtml").arg(i)));
        spine.append(QStringLiteral("c%1").arg(i));
        book.add(QStringLiteral("c%1.xhtml").arg(i), chapter);
    }
    return benchWriteBook(book, QString(), QStringLiteral("<dc:title>Huge</dc:title>"), manifest, spine, {},
        folder + QStringLiteral("/huge.epub"));
}

// `piece` written `count` times, its "%1" the piece's number.
QString benchRepeated(const QString& piece, int count)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        out += piece.arg(i);
    }
    return out;
}

// A book of one chapter with the body given.
QString benchBuildOneChapter(const QString& folder, const QString& name, const QString& body)
{
    test::EpubBuilder book;
    book.withContainer(QStringLiteral("OEBPS/content.opf"));
    book.addText(QStringLiteral("OEBPS/c1.xhtml"), test::EpubBuilder::xhtml(QStringLiteral("Shape"), body));
    return benchWriteBook(book, QStringLiteral("OEBPS/"), QStringLiteral("<dc:title>Shape</dc:title>"),
        { test::EpubBuilder::item(QStringLiteral("c1"), QStringLiteral("c1.xhtml")) }, { QStringLiteral("c1") }, {},
        folder + QLatin1Char('/') + name + QStringLiteral(".epub"));
}

// A book of one page, written as it is (not inside a body of ours).
QString benchBuildOnePage(const QString& folder, const QString& name, const QByteArray& page)
{
    test::EpubBuilder book;
    book.withContainer(QStringLiteral("OEBPS/content.opf"));
    book.add(QStringLiteral("OEBPS/c1.xhtml"), page);
    return benchWriteBook(book, QStringLiteral("OEBPS/"), QStringLiteral("<dc:title>Shape</dc:title>"),
        { test::EpubBuilder::item(QStringLiteral("c1"), QStringLiteral("c1.xhtml")) }, { QStringLiteral("c1") }, {},
        folder + QLatin1Char('/') + name + QStringLiteral(".epub"));
}

// A page whose `lines` lines of preformatted text sit in 16 quotations.
QByteArray benchMarkedLines(qint64 lines)
{
    return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>"
        + QByteArray("<blockquote>").repeated(16) + "<pre>" + QByteArray("x\n").repeated(lines) + "</pre>"
        + QByteArray("</blockquote>").repeated(16) + "</body></html>";
}

// A page whose body is followed by `sections` blank sections (CDATA and a line break each).
// A page whose doctype declares an entity of `bytes` "&", shown in its one paragraph.
QByteArray benchAmpersandEntity(qint64 bytes)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html [<!ENTITY e \"" + QByteArray(bytes, '&')
        + ";\">]>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Entity</title></head><body><p>&e;</p>"
          "</body></html>\n";
}

// A page of 24 MB (the most the working memory lets the import read) in windows-1252, half of it
// bytes that are three bytes of UTF-8 each, and half references to a declared entity that doubles
// what it stands for: some 25 KB as a book. Its text and its expanded form together once took 364 MB
// before its cost was weighed.
QByteArray benchEntityHeavyPage()
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<!DOCTYPE html [<!ENTITY e \""
                            "\x80\x80\x80\x80\x80\x80\">]>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>E"
                            "</title></head><body><p>";
    const qint64 fill = ((qint64(24) << 20) - 1024) / 4;
    return head + QByteArray("&e;").repeated(fill) + QByteArray(fill, '\x80') + "</p></body></html>\n";
}

QByteArray benchBlankAfterBody(qint64 sections)
{
    return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body><p>x</p></body>"
        + QByteArray("<![CDATA[ ]]>\n").repeated(sections) + "</html>";
}

// Imports a book into the storage root of `paths`: the chapters written, or -1 when the import
// refused it (`refusal` then holds the sentence). The refusal is caught inside the awaited task: an
// exception leaving a task that QCoro::waitFor runs would never end its wait.
long benchImport(const std::shared_ptr<AppPaths>& paths, const QString& book, QString* refusal)
{
    const auto importing = [&paths, &book, refusal]() -> QCoro::Task<long> {
        try {
            const EpubBook read = co_await LocalEpubParser::parseBook(paths, book, 1);
            co_return long(read.chapters.chapters.size());
        } catch (const std::exception& e) {
            *refusal = QString::fromUtf8(e.what());
            co_return -1;
        }
    };
    return QCoro::waitFor(importing());
}

// Run as a child process (`--peak <book>`): imports the book once and prints the peak resident
// memory it added to what the fresh process held, in MB, the chapters written (-1: refused), the
// time taken and the refusal. A fresh process, since memory an earlier import freed stays with the
// process and would hide the next one's peak.
int benchPeakChild(const QString& book)
{
    const long idle = test::processStatusKb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
    QString refusal;
    // The storage root exists before the clock starts and is removed after it stops, as unzip's
    // folder is.
    QTemporaryDir home;
    const auto paths
        = std::make_shared<AppPaths>(std::make_shared<FixedPlatformFolders>(home.path(), home.path(), home.path()));
    QCoro::waitFor(paths->root());
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = benchRusageMs(RUSAGE_SELF);
    const long written = benchImport(paths, book, &refusal);
    const double cpuMs = benchRusageMs(RUSAGE_SELF) - cpuStart;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%.0f %ld %.0f %.1f %s\n", double(test::processStatusKb("VmHWM") - idle) / 1024, written, ms, cpuMs,
        qPrintable(refusal));
    return 0;
}

struct BenchPeak {
    double mb = -1;
    long written = 0;
    double ms = 0;
    // The import's processor time, all its threads.
    double cpuMs = 0;
    QString refusal;
};

BenchPeak benchPeakOf(const QString& book)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--peak"), book });
    BenchPeak peak;
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        return peak;
    }
    const QStringList parts = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    if (parts.size() >= 4) {
        peak = { parts[0].toDouble(), parts[1].toLong(), parts[2].toDouble(), parts[3].toDouble(),
            parts.mid(4).join(QLatin1Char(' ')) };
    }
    return peak;
}

BenchTimes benchImportOnce(const BenchBook& book)
{
    QTemporaryDir home;
    const auto paths
        = std::make_shared<AppPaths>(std::make_shared<FixedPlatformFolders>(home.path(), home.path(), home.path()));
    QCoro::waitFor(paths->root()); // the storage root exists before the clock starts
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = benchRusageMs(RUSAGE_SELF);
    const EpubChapters chapters = QCoro::waitFor(LocalEpubParser::parseBook(paths, book.path, 1)).chapters;
    const BenchTimes times { double(timer.nsecsElapsed()) / 1e6, benchRusageMs(RUSAGE_SELF) - cpuStart };
    // A book of no known size (`--repeat`) counts every import.
    return book.chapters == 0 || chapters.chapters.size() == book.chapters ? times : BenchTimes {};
}

BenchTimes benchUnzipOnce(const BenchBook& book)
{
    QTemporaryDir target;
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = benchRusageMs(RUSAGE_CHILDREN);
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-q"), book.path, QStringLiteral("-d"), target.path() });
    const bool done = unzip.waitForFinished(120000) && unzip.exitCode() == 0;
    const BenchTimes times { double(timer.nsecsElapsed()) / 1e6, benchRusageMs(RUSAGE_CHILDREN) - cpuStart };
    return done ? times : BenchTimes {};
}

// Each iteration imports the book and unpacks it right after, so that both meet the same load.
void benchImportThenUnzip(benchmark::State& state, BenchBook& book)
{
    for (auto _ : state) {
        const BenchTimes import = benchImportOnce(book);
        const BenchTimes unzip = benchUnzipOnce(book);
        if (import.wallMs < 0 || unzip.wallMs < 0) {
            state.SkipWithError(import.wallMs < 0 ? "incomplete import" : "unzip failed (is it installed?)");
            break;
        }
        state.SetIterationTime(import.wallMs / 1000);
        book.importMs.push_back(import.wallMs);
        book.unzipMs.push_back(unzip.wallMs);
        book.importCpuMs.push_back(import.cpuMs);
        book.unzipCpuMs.push_back(unzip.cpuMs);
    }
}
void BM_ImportThenUnzip(benchmark::State& state)
{
    benchImportThenUnzip(state, g_book);
}
void BM_SectionedImportThenUnzip(benchmark::State& state)
{
    benchImportThenUnzip(state, g_sectioned);
}
void BM_TextImportThenUnzip(benchmark::State& state)
{
    benchImportThenUnzip(state, g_text);
}
BENCHMARK(BM_TextImportThenUnzip)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportThenUnzip)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionedImportThenUnzip)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// Shapes whose import once cost the square of their size: a chapter at a size and at four times it,
// each imported in a fresh process, in turns; a linear import takes about four times as long, a
// quadratic one sixteen.
struct BenchGrowth {
    const char* name;
    QString small;
    QString large;
};

constexpr double kBenchGrowthGoal = 6;
// Each import against unzip's processor time.
constexpr double kBenchImportGoal = 3;
constexpr int kBenchGrowthRounds = 5;
// Pairs of a first import in a fresh process and its unpacking, a book.
constexpr int kBenchFreshPairs = 7;

// Medians of the import's processor time at each size (-1: an import fell short).
std::pair<double, double> benchGrowthOf(const BenchGrowth& shape)
{
    std::vector<double> small;
    std::vector<double> large;
    for (int round = 0; round < kBenchGrowthRounds; ++round) {
        const BenchPeak a = benchPeakOf(shape.small);
        const BenchPeak b = benchPeakOf(shape.large);
        if (a.written != 1 || b.written != 1) {
            return { -1, -1 };
        }
        small.push_back(a.cpuMs);
        large.push_back(b.cpuMs);
    }
    std::sort(small.begin(), small.end());
    std::sort(large.begin(), large.end());
    return { small[small.size() / 2], large[large.size() / 2] };
}

// The first import of the book in a fresh process, then its unpacking, `kBenchFreshPairs` times:
// the import's processor time in `book.importCpuMs`, unzip's in `book.unzipCpuMs`. False when an
// import fell short.
bool benchFreshPairs(BenchBook& book)
{
    for (int i = 0; i < kBenchFreshPairs; ++i) {
        // What the benchmark wrote before is on the disk before each side starts: the books and
        // folders of the runs before would otherwise be written back while it runs.
        ::sync();
        const BenchPeak import = benchPeakOf(book.path);
        ::sync();
        const BenchTimes unzip = benchUnzipOnce(book);
        if (import.written != long(book.chapters) || unzip.cpuMs < 0) {
            return false;
        }
        book.importCpuMs.push_back(import.cpuMs);
        book.unzipCpuMs.push_back(unzip.cpuMs);
    }
    return true;
}

double benchBest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double benchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median ratio of each pair, import and unpacking run back to back: steadier than a ratio of
// bests on a busy machine.
double benchMedianRatio(const std::vector<double>& imports, const std::vector<double>& unzips)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < imports.size() && i < unzips.size(); ++i) {
        ratios.push_back(imports[i] / unzips[i]);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::string_view(argv[1]) == "--peak") {
        return benchPeakChild(QString::fromLocal8Bit(argv[2]));
    }
    // `--repeat BOOK N`: the book imported and unpacked N times in turns as the benchmark does, each
    // pair's processor times printed, for holding two builds to one book (see docs/benchmarks.md).
    if (argc == 4 && std::string_view(argv[1]) == "--repeat") {
        const BenchBook book { QString::fromLocal8Bit(argv[2]), 0, {}, {}, {}, {} };
        for (int i = 0; i < std::atoi(argv[3]); ++i) {
            const BenchTimes import = benchImportOnce(book);
            const BenchTimes unzip = benchUnzipOnce(book);
            std::printf("%.1f ms against %.1f ms: %.2f\n", import.cpuMs, unzip.cpuMs, import.cpuMs / unzip.cpuMs);
        }
        return 0;
    }
    // `--chapters BOOK DIR`: the book imported once with DIR as the storage root, which is kept, so
    // that two builds' chapter files can be compared byte for byte (`diff -r`) after a change meant
    // to keep what the import writes.
    if (argc == 4 && std::string_view(argv[1]) == "--chapters") {
        const QString root = QString::fromLocal8Bit(argv[3]);
        const auto paths = std::make_shared<AppPaths>(std::make_shared<FixedPlatformFolders>(root, root, root));
        QString refusal;
        const long written = benchImport(paths, QString::fromLocal8Bit(argv[2]), &refusal);
        std::printf("%ld %s\n", written, qPrintable(refusal));
        return written < 0 ? 1 : 0;
    }
    // `--books DIR` only writes the generated books there, for a profile of one import (`--peak`).
    const bool onlyWrite = argc == 3 && std::string_view(argv[1]) == "--books";
    QTemporaryDir temporary;
    const QString folderPath = onlyWrite ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    g_book = { benchBuildBook(folderPath, 1), size_t(kChapters), {}, {}, {}, {} };
    g_sectioned = { benchBuildBook(folderPath, kSections), size_t(kChapters / kSections), {}, {}, {}, {} };
    g_text = { benchBuildTextBook(folderPath), size_t(kTextChapters), {}, {}, {}, {} };
    g_textFresh = { g_text.path, size_t(kTextChapters), {}, {}, {}, {} };
    // The novel's cover and title pages are chapters too, and so is the reference's index.
    g_novel
        = { kestrine::bench::benchBuildNovel(folderPath, kNovelChapters), size_t(kNovelChapters + 2), {}, {}, {}, {} };
    g_reference = { kestrine::bench::benchBuildReferenceBook(folderPath, kReferencePages), size_t(kReferencePages + 1),
        {}, {}, {}, {} };
    const QString longChapters = benchBuildLongChapters(folderPath);
    const QString hugeChapters = benchBuildHugeChapters(folderPath);
    const QString noise = QStringLiteral("<script>var s%1 = 1;</script> w%1 <style>.c%1 { }</style>\n");
    const QString comments = QStringLiteral("word%1 <!-- --> ");
    const auto shapeBook = [&folderPath](const QString& name, const QString& body) {
        return benchBuildOneChapter(folderPath, name, body);
    };
    const QString markedPage
        = benchBuildOnePage(folderPath, QStringLiteral("marked-lines"), benchMarkedLines(qint64(19) << 19));
    const QString blankAfterBody
        = benchBuildOnePage(folderPath, QStringLiteral("blank-after-body"), benchBlankAfterBody(416 * 1024 / 14));
    const QString entityHeavy = benchBuildOnePage(folderPath, QStringLiteral("entity-heavy"), benchEntityHeavyPage());
    const BenchGrowth shapes[] = {
        { "80 000 against 20 000 scripts and styles side by side",
            shapeBook(QStringLiteral("noise-small"), benchRepeated(noise, 10000)),
            shapeBook(QStringLiteral("noise-large"), benchRepeated(noise, 40000)) },
        { "40 000 against 10 000 comments in a paragraph",
            shapeBook(QStringLiteral("comments-small"),
                QStringLiteral("<p>") + benchRepeated(comments, 10000) + QStringLiteral("</p>")),
            shapeBook(QStringLiteral("comments-large"),
                QStringLiteral("<p>") + benchRepeated(comments, 40000) + QStringLiteral("</p>")) },
        { "800 000 against 200 000 lines of code in 16 quotations",
            benchBuildOnePage(folderPath, QStringLiteral("marked-small"), benchMarkedLines(200000)),
            benchBuildOnePage(folderPath, QStringLiteral("marked-large"), benchMarkedLines(800000)) },
        { "40 000 against 10 000 blank sections after the body",
            benchBuildOnePage(folderPath, QStringLiteral("blank-small"), benchBlankAfterBody(10000)),
            benchBuildOnePage(folderPath, QStringLiteral("blank-large"), benchBlankAfterBody(40000)) },
        { "1 MiB against 256 KiB of \"&\" in a declared entity's value",
            benchBuildOnePage(folderPath, QStringLiteral("entity-small"), benchAmpersandEntity(256 * 1024)),
            benchBuildOnePage(folderPath, QStringLiteral("entity-large"), benchAmpersandEntity(1024 * 1024)) },
        { "40 000 against 10 000 side-by-side marks",
            shapeBook(QStringLiteral("marks-small"),
                QStringLiteral("<p>") + QStringLiteral("<b>x</b><i>y</i>").repeated(10000) + QStringLiteral("</p>")),
            shapeBook(QStringLiteral("marks-large"),
                QStringLiteral("<p>") + QStringLiteral("<b>x</b><i>y</i>").repeated(40000) + QStringLiteral("</p>")) },
    };
    if (onlyWrite) {
        return 0;
    }
    std::printf("%s build\n", KESTRINE_BENCH_BUILD_TYPE);
    std::printf("book: %.1f MB, %d chapters, %d images\n", double(QFileInfo(g_book.path).size()) / (1 << 20), kChapters,
        kImages);
    std::printf("text-heavy book: %.1f MB, %d chapters of about 60 KB of XHTML, %d pictures\n",
        double(QFileInfo(g_text.path).size()) / (1 << 20), kTextChapters, kTextPictures);
    std::printf("sectioned book: %.1f MB, the same chapters as sections of %d files, %d spine entries each\n",
        double(QFileInfo(g_sectioned.path).size()) / (1 << 20), kChapters / kSections, kSections);
    std::printf("novel: %.1f MB, %d chapters of about 3 000 words, a cover picture, EPUB 3 navigation\n",
        double(QFileInfo(g_novel.path).size()) / (1 << 20), kNovelChapters);
    std::printf("reference: %.1f MB, %d pages of nested sections as Sphinx writes them (every tenth large), an index "
                "with its toctree\n",
        double(QFileInfo(g_reference.path).size()) / (1 << 20), kReferencePages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nmemory above idle (each import in a fresh process):\n");
    double worst = 0;
    const std::pair<const char*, QString> peaks[] = {
        { "book", g_book.path },
        { "sectioned book", g_sectioned.path },
        { "text-heavy book", g_text.path },
        { "novel", g_novel.path },
        { "reference", g_reference.path },
        { "six chapters of 7 MB", longChapters },
        { "four chapters of 120 MB", hugeChapters },
        { "19 MB of lines in quotes", markedPage },
        { "blank after the body", blankAfterBody },
        { "24 MB of entities, cp1252", entityHeavy },
    };
    for (const auto& [what, path] : peaks) {
        const BenchPeak peak = benchPeakOf(path);
        worst = std::max(worst, peak.mb);
        const QString outcome = peak.written < 0 ? QStringLiteral("refused (") + peak.refusal + QLatin1Char(')')
                                                 : QString::number(peak.written) + QStringLiteral(" chapters");
        std::printf("  %-24s %6.0f KB: %4.0f MB, %.0f ms, %s\n", what, double(QFileInfo(path).size()) / 1024, peak.mb,
            peak.ms, qPrintable(outcome));
    }

    std::printf(
        "\nbest of %zu:\n  epub import %.1f ms, unzip -q %.1f ms\n  sectioned import %.1f ms, unzip -q %.1f ms\n",
        g_book.importMs.size(), benchBest(g_book.importMs), benchBest(g_book.unzipMs), benchBest(g_sectioned.importMs),
        benchBest(g_sectioned.unzipMs));
    std::printf("\nshapes at four times the size, processor time of the import (medians of %d):\n", kBenchGrowthRounds);
    for (const BenchGrowth& shape : shapes) {
        const auto [small, large] = benchGrowthOf(shape);
        std::printf("  %s: 4x the size / the size = %.2f (goal: below %.0f); %.1f ms against %.1f ms\n", shape.name,
            small > 0 ? large / small : 0, kBenchGrowthGoal, large, small);
    }
    std::printf("\npeak memory above idle = %.0f MB (goal: below 256)\n", worst);
    const std::pair<const char*, const BenchBook*> ratios[] = {
        { "text-heavy epub import", &g_text },
        { "sectioned epub import", &g_sectioned },
        { "epub import", &g_book },
    };
    std::printf("median of the paired ratios, wall time:\n");
    for (const auto& [what, book] : ratios) {
        std::printf("  %s / unzip = %.2f; %.1f ms against %.1f ms\n", what,
            benchMedianRatio(book->importMs, book->unzipMs), benchMedian(book->importMs), benchMedian(book->unzipMs));
    }
    std::printf("median of the paired ratios, processor time:\n");
    for (const auto& [what, book] : ratios) {
        std::printf("  %s / unzip = %.2f (goal: below %.0f); %.1f ms against %.1f ms\n", what,
            benchMedianRatio(book->importCpuMs, book->unzipCpuMs), kBenchImportGoal, benchMedian(book->importCpuMs),
            benchMedian(book->unzipCpuMs));
    }
    std::printf("first import in a fresh process, median of the paired ratios, processor time:\n");
    const std::pair<const char*, BenchBook*> fresh[] = {
        { "text-heavy book", &g_textFresh },
        { "novel", &g_novel },
        { "reference", &g_reference },
    };
    for (const auto& [what, book] : fresh) {
        if (!benchFreshPairs(*book)) {
            std::printf("  %s: incomplete import\n", what);
            continue;
        }
        std::printf("  %s / unzip = %.2f (goal: below %.0f); %.1f ms against %.1f ms\n", what,
            benchMedianRatio(book->importCpuMs, book->unzipCpuMs), kBenchImportGoal, benchMedian(book->importCpuMs),
            benchMedian(book->unzipCpuMs));
    }
    return 0;
}
