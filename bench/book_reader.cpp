// What opening a long chapter of a book imported here costs: a 200 KB chapter (paragraphs,
// headings, quotes, lists, code) with 20 pictures from the book's own pictures folder, in a 1280 x
// 800 window. It times from handing the chapter to the reader until its first screen is painted
// with the pictures on it, and until the whole chapter is built, laid out with every picture in
// place and painted. Pictures are decoded on worker threads; the reader builds the first screens at
// once and the rest in slices from the event loop.
//
// The floor is Qt's own rich text given the least the first screen needs: a plain QTextDocument in
// the reader's font, handed as markdown (Qt reads it with md4c too) the chapter's leading sections
// that fill the reader's text view, laid out at the reader's text width (loading any picture there
// from the same file) and painted for one screen into a picture of the view's size. The whole
// chapter is held the same way against the plain document of the whole chapter, laid out with every
// picture and its first screen painted (printed without a goal). Each round opens the chapter in
// the reader and then in the plain documents, so a busy moment of the machine meets both. The
// figures are wall times: the reader waits for its decoding workers. The goal: the first screen
// below 5 times the plain document's (it was 2.4 to 3.1 in the runs that set it).
//
// A chapter that holds a whole novel (4 MB) is built in the reader's slices from the event loop.
// Its floor is one build of the same text by the same renderer into a plain document: one reading
// of the text by md4c, every block built once. The sliced build reads the text once too and plays
// it in slices; the goal: its time below 3 times the one build's. The longest slice is printed too
// (the interface waits that long at most between two turns of its event loop).
//
// A QTextBrowser is no floor here: handed the whole chapter it reads and lays out all of it and
// decodes every picture before its first paint (about a hundred times the reader's first screen),
// and even handed the first screen's sections only it spends about five times the plain document's
// time laying them out again as its viewport settles.
#include "bench_stats.h"
#include "bench_widgets.h"

#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/learner_watcher.h"
#include "core/storage/platform_folders.h"
#include "core/storage/storage_providers.h"
#include "core/text/encoding.h"
#include "features/auth/auth_providers.h"
#include "features/books/books_providers.h"
#include "features/books/presentation/book_chapter_images.h"
#include "features/books/presentation/book_chapter_view.h"
#include "features/books/presentation/book_image_object.h"
#include "shared/markdown/markdown_renderer.h"
#include "shared/markdown/markdown_slice_builder.h"
#include "shared/markdown/markdown_sliced_render.h"
#include "shared/markdown/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace kestrine;

namespace {

constexpr int kPictures = 20;
constexpr int kRounds = 10;
constexpr qint64 kBookId = 7;

QString bookChapter(const QString& images)
{
    QString text;
    int picture = 0;
    int section = 0;
    while (text.size() < 200 * 1024) {
        ++section;
        text += QStringLiteral("## Section %1\n\n").arg(section);
        for (int i = 0; i < 6; ++i) {
            text += QStringLiteral("The reader walked along the *quiet* river and thought about **words**, "
                                   "their weight and their `sound`, and about [the book](https://example.com/%1) "
                                   "she had left at home on the table by the window. ")
                        .arg(i)
                        .repeated(2)
                + QStringLiteral("\n\n");
        }
        text += QStringLiteral("> A quote that the chapter keeps, spoken softly.\n\n- one item\n- another item\n\n");
        text += QStringLiteral("```\nlet total = $5 + $10;\n```\n\n");
        if (picture < kPictures && section % 3 == 0) {
            const QString path = QStringLiteral("%1/%2_pic.png").arg(images).arg(picture++);
            text += QStringLiteral("![picture](%1)\n\n")
                        .arg(text::encodeUriComponent(path).replace(QStringLiteral("%2F"), QStringLiteral("/")));
        }
    }
    return text;
}

// About `bytes` of a plain chapter: sections of paragraphs, a quote, a list and code.
QString novelChapter(qsizetype bytes)
{
    QString text;
    for (int section = 1; text.size() < bytes; ++section) {
        text += QStringLiteral("## Section %1\n\n").arg(section);
        for (int i = 0; i < 6; ++i) {
            text += QStringLiteral("She walked along the *quiet* river and thought about **words**, their weight "
                                   "and their `sound`, and about [the book](https://example.com/%1) left at home. ")
                        .arg(i)
                        .repeated(2)
                + QStringLiteral("\n\n");
        }
        text += QStringLiteral("> A quote that the chapter keeps.\n\n- one item\n- another item\n\n");
        text += QStringLiteral("```\nlet total = $5 + $10;\n```\n\n");
    }
    return text;
}

struct SlicedBuild {
    double ms = 0;
    double longestSliceMs = 0;
};

// The reader's way: the first slice, then one slice a turn of the event loop.
SlicedBuild slicedBuildMs(const QString& chapter, const MarkdownOptions& options)
{
    SlicedBuild build;
    QElapsedTimer timer;
    timer.start();
    QTextDocument document;
    MarkdownSlicedRender render(options, chapter);
    render.begin(document);
    for (bool more = true; more;) {
        QElapsedTimer slice;
        slice.start();
        more = render.renderNext(MarkdownSliceBuilder::kSliceBytes);
        build.longestSliceMs = std::max(build.longestSliceMs, slice.nsecsElapsed() / 1e6);
    }
    build.ms = timer.nsecsElapsed() / 1e6;
    return build;
}

double wholeBuildMs(const QString& chapter, const MarkdownOptions& options)
{
    QElapsedTimer timer;
    timer.start();
    QTextDocument document;
    MarkdownRenderer(options).renderDocument(document, chapter);
    return timer.nsecsElapsed() / 1e6;
}

// Whether every picture in the visible part of the view has arrived (or failed).
bool visiblePicturesSettled(BookChapterView* view, BookChapterImages* store)
{
    QTextDocument* document = view->text()->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const qreal bottom = view->text()->verticalScrollBar()->value() + view->text()->viewport()->height();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (layout->blockBoundingRect(block).top() > bottom) {
            break;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.objectType() == BookImageObject::kObjectType) {
                const BookChapterImages::Picture picture
                    = store->picture(format.stringProperty(BookImageObject::kAddressProperty));
                if (picture.image.isNull() && !picture.failed) {
                    return false;
                }
            }
        }
    }
    return true;
}

// The chapter's leading whole sections that fill a view of `viewport` in `font`: what the first
// screen shows, and a little more.
QString firstScreenPart(const QString& chapter, const QFont& font, qreal width, QSize viewport)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setTextWidth(width);
    qsizetype end = 0;
    while (end < chapter.size()) {
        end = chapter.indexOf(QStringLiteral("## Section"), end + 1);
        if (end < 0) {
            end = chapter.size();
        }
        document.setMarkdown(chapter.left(end));
        if (document.size().height() >= viewport.height()) {
            break;
        }
    }
    return chapter.left(end);
}

// A plain document of `markdown` in `font`, laid out at `width` and its first `screen` painted; the
// time in milliseconds.
double plainDocumentMs(const QString& markdown, const QFont& font, qreal width, QSize screen)
{
    QImage picture(screen, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QElapsedTimer timer;
    timer.start();
    QTextDocument document;
    document.setDefaultFont(font);
    document.setMarkdown(markdown);
    document.setTextWidth(width);
    document.documentLayout()->documentSize();
    QPainter painter(&picture);
    document.drawContents(&painter, QRectF(QPointF(0, 0), QSizeF(screen)));
    painter.end();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::LocalBenchStorage storage;
    const QString root = storage.root;
    const QString images = root + QStringLiteral("/epub/%1/images").arg(kBookId);
    QDir().mkpath(images);
    for (int i = 0; i < kPictures; ++i) {
        QImage image(1200, 800, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 37 % 360, 120, 160));
        image.save(QStringLiteral("%1/%2_pic.png").arg(images).arg(i), "PNG");
    }
    ProviderContainer container(storage.overrides());
    QCoro::waitFor(container.future(sessionControllerProvider));
    // The book is the local learner's, read through their store as the reader page reads it.
    const LearnerWatcher learner(container, &app);
    const std::shared_ptr<MaterialLocalService> books = container.read(materialLocalServiceProvider(learner.key()));
    PublicBookChapter chapter { .id = 1, .materialId = kBookId, .title = QStringLiteral("Long"), .sortOrder = 1 };
    chapter.content = bookChapter(images);

    std::vector<double> firstScreens;
    std::vector<double> opens;
    std::vector<double> plainFirstScreens;
    std::vector<double> plainOpens;
    QFont font;
    qreal width = 0;
    QSize screen;
    QString firstScreen;
    for (int round = 0; round < kRounds; ++round) {
        // The reader, its window gone before the floor's round.
        {
            QWidget window;
            window.resize(1280, 800);
            auto* layout = new QVBoxLayout(&window);
            auto* store = new BookChapterImages(&container, kBookId, &window);
            store->setLocalBook(books);
            auto* view = new BookChapterView(&container, store, &window);
            layout->addWidget(view);
            window.show();
            QCoreApplication::processEvents();
            bench::PaintCounter counter;
            view->text()->viewport()->installEventFilter(&counter);
            QElapsedTimer timer;
            timer.start();
            view->showChapter(chapter, 0, 1);
            // The first screen: painted after the pictures on it arrived.
            for (int paintsWhenSettled = -1;;) {
                if (!visiblePicturesSettled(view, store)) {
                    paintsWhenSettled = -1;
                } else if (paintsWhenSettled < 0) {
                    paintsWhenSettled = counter.paints;
                }
                if (paintsWhenSettled >= 0 && counter.paints > paintsWhenSettled) {
                    break;
                }
                QCoreApplication::processEvents();
            }
            firstScreens.push_back(timer.nsecsElapsed() / 1e6);
            // The whole chapter laid out with every picture: built, the pictures settled, the layout
            // after them done, then painted.
            while (view->builder()->isBuilding() || store->isPending()) {
                QCoreApplication::processEvents();
            }
            QCoreApplication::processEvents();
            view->text()->document()->documentLayout()->documentSize();
            const int before = counter.paints;
            view->text()->viewport()->update();
            while (counter.paints == before) {
                QCoreApplication::processEvents();
            }
            opens.push_back(timer.nsecsElapsed() / 1e6);
            if (firstScreen.isEmpty()) {
                font = view->text()->document()->defaultFont();
                width = view->text()->document()->textWidth();
                screen = view->text()->viewport()->size();
                firstScreen = firstScreenPart(chapter.content, font, width, screen);
            }
        }
        QCoreApplication::processEvents();

        // The floor: a plain document of the chapter's first screen; then of the whole chapter.
        plainFirstScreens.push_back(plainDocumentMs(firstScreen, font, width, screen));
        plainOpens.push_back(plainDocumentMs(chapter.content, font, width, screen));
    }
    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    std::printf("chapter: %lld KB of markdown, %d pictures of 1200x800, view 1280x800, %d rounds\n",
        qlonglong(chapter.content.toUtf8().size() / 1024), kPictures, kRounds);
    std::printf("the floor's first screen: %lld KB of markdown, %lld pictures\n",
        qlonglong(firstScreen.toUtf8().size() / 1024), qlonglong(firstScreen.count(QStringLiteral("!["))));
    const double whole = bench::median(opens);
    const double plainWhole = bench::median(plainOpens);
    std::printf("whole chapter built and laid out with its pictures / a plain document's = %.2f; %.1f ms against %.1f "
                "ms\n",
        whole / plainWhole, whole, plainWhole);

    // The novel in one chapter: the reader's plain markdown, sliced and in one build, taking turns.
    const QString novel = novelChapter(4 * 1024 * 1024);
    MarkdownOptions plain;
    plain.math = false;
    plain.highlightCode = false;
    std::vector<double> slicedNovel;
    std::vector<double> wholeNovel;
    double longestSlice = 0;
    for (int round = 0; round < 3; ++round) {
        const SlicedBuild sliced = slicedBuildMs(novel, plain);
        slicedNovel.push_back(sliced.ms);
        longestSlice = std::max(longestSlice, sliced.longestSliceMs);
        wholeNovel.push_back(wholeBuildMs(novel, plain));
    }
    const double slicedMs = bench::median(slicedNovel);
    const double wholeMs = bench::median(wholeNovel);
    std::printf("novel chapter: %lld KB of markdown, 3 rounds; longest slice %.1f ms\n",
        qlonglong(novel.toUtf8().size() / 1024), longestSlice);
    std::printf("novel chapter built in slices / in one build = %.2f (goal: below 3); %.0f ms against %.0f ms\n",
        slicedMs / wholeMs, slicedMs, wholeMs);

    const double first = bench::median(firstScreens);
    const double plainFirst = bench::median(plainFirstScreens);
    std::printf("first screen / a plain document's first screen = %.2f (goal: below 5); %.1f ms against %.1f ms\n",
        first / plainFirst, first, plainFirst);
    container.flushDisposals();
    QCoro::waitFor(storage.db->close());
    return 0;
}
