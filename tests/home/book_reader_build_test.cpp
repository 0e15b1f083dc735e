// A long chapter is built a slice at a time: its beginning at once, the rest from the event loop,
// with going to the end, scrolling, copying and leaving still right meanwhile.
#include "home/book_reader_fixture.h"
#include "support/png_bytes.h"
#include "support/thread_time.h"

#include "features/books/presentation/book_chapter_images.h"
#include "features/books/presentation/book_chapter_view.h"
#include "shared/markdown/markdown_slice_builder.h"
#include "shared/markdown/markdown_text.h"
#include "shared/markdown/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// About 120 KB: headings, paragraphs, quotes, loose lists, fenced code with blank lines, tables.
QString longBookChapter()
{
    QString text;
    for (int section = 1; text.size() < 120 * 1024; ++section) {
        text += QStringLiteral("## Section %1\n\n").arg(section);
        for (int i = 0; i < 4; ++i) {
            text += QStringLiteral("Paragraph %1.%2 walks along the *quiet* river and thinks about **words** and "
                                   "their `sound`, and about [a book](https://example.com/%2) left at home. ")
                        .arg(section)
                        .arg(i)
                        .repeated(2)
                + QStringLiteral("\n\n");
        }
        text += QStringLiteral("> A quote of section %1,\n>\n> in two paragraphs.\n\n").arg(section);
        text += QStringLiteral("- one item\n\n- another item\n\n  still the other item\n\n");
        text += QStringLiteral("```\nfirst line\n\n\nlast line of %1\n```\n\n").arg(section);
        if (section % 4 == 0) {
            text += QStringLiteral("| a | b |\n|---|---|\n| %1 | two |\n\n").arg(section);
        }
    }
    return text + QStringLiteral("The very end.");
}

// The chapter as one build of the same plain markdown gives it.
std::unique_ptr<QTextDocument> wholeBookChapter(const QString& markdown)
{
    MarkdownOptions options;
    options.math = false;
    options.highlightCode = false;
    auto document = std::make_unique<QTextDocument>();
    MarkdownRenderer(options).renderDocument(*document, markdown);
    return document;
}

class BookReaderBuildTest : public BookReaderTest {
protected:
    // A book whose first chapter is short and whose second is long; the reader opened on the first.
    void openLongBook()
    {
        start(SessionSnapshot::local(), QSize(1280, 800));
        chapterText = longBookChapter();
        const qint64 id = addLocalBook({ { s("短章"), s("Short text.") }, { s("长章"), chapterText } });
        openLocalReader(id);
        ASSERT_EQ(page()->state(), s("chapters"));
        view = page()->chapterView();
        builder = view->builder();
        ASSERT_FALSE(builder->isBuilding());
    }

    QString chapterText;
    BookChapterView* view = nullptr;
    MarkdownSliceBuilder* builder = nullptr;
};

TEST_F(BookReaderBuildTest, TheBeginningShowsAtOnceAndTheWholeChapterFollowsInOrder)
{
    openLongBook();
    const std::unique_ptr<QTextDocument> whole = wholeBookChapter(chapterText);
    page()->goTo(1);
    ASSERT_TRUE(builder->isBuilding());
    const QString first = view->text()->toPlainText();
    EXPECT_TRUE(whole->toPlainText().startsWith(first));
    EXPECT_LT(first.size(), whole->toPlainText().size() / 4);
    // The screen is filled before the event loop runs again.
    EXPECT_GT(view->text()->document()->size().height(), view->text()->viewport()->height());
    EXPECT_EQ(view->text()->verticalScrollBar()->value(), 0);

    ASSERT_TRUE(waitUntil([this] { return !builder->isBuilding(); }));
    EXPECT_EQ(view->text()->toPlainText(), whole->toPlainText());
    EXPECT_EQ(view->text()->verticalScrollBar()->value(), 0);
}

TEST_F(BookReaderBuildTest, GoingToTheEndOrScrollingDownBuildsWhatIsNeededFirst)
{
    openLongBook();
    page()->goTo(1);
    ASSERT_TRUE(builder->isBuilding());
    // Scrolled to the bottom of what is built: at least two more screens are built at once.
    QScrollBar* bar = view->text()->verticalScrollBar();
    const int bottom = bar->maximum();
    bar->setValue(bottom);
    EXPECT_GE(view->text()->document()->size().height(), bottom + 2.0 * view->text()->viewport()->height());

    // The end of the document is the chapter's end, not the end of what was built so far.
    QTest::keyClick(view->text(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(builder->isBuilding());
    EXPECT_EQ(view->text()->textCursor().block().text(), s("The very end."));
    // And it is shown there.
    EXPECT_GT(bar->value(), bottom);
    EXPECT_TRUE(view->text()->viewport()->rect().contains(view->text()->cursorRect()));
}

TEST_F(BookReaderBuildTest, ASelectionAcrossASliceBoundaryCopiesLikeTheWholeChapter)
{
    openLongBook();
    QSignalSpy slices(builder, &MarkdownSliceBuilder::built);
    page()->goTo(1);
    ASSERT_TRUE(waitUntil([this] { return !builder->isBuilding(); }));
    ASSERT_GE(slices.size(), 2);
    const int boundary = slices.at(1).at(0).toInt();

    QTextCursor selection(view->text()->document());
    selection.setPosition(boundary - 40);
    selection.setPosition(boundary + 40, QTextCursor::KeepAnchor);
    view->text()->setTextCursor(selection);
    view->text()->copy();

    const std::unique_ptr<QTextDocument> whole = wholeBookChapter(chapterText);
    QTextCursor expected(whole.get());
    expected.setPosition(boundary - 40);
    expected.setPosition(boundary + 40, QTextCursor::KeepAnchor);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, markdownSelectionText(expected));
    EXPECT_TRUE(copied.contains(QLatin1Char('\n')));
}

// The most processor time the interface's thread spends in one step while a chapter opens and is
// built: opening it (its first screens), then each slice with the layout of what it added.
double longestChapterStepMs(MarkdownSliceBuilder* builder, const std::function<void()>& open)
{
    double last = threadCpuMs();
    double longest = 0;
    const QMetaObject::Connection slices = QObject::connect(builder, &MarkdownSliceBuilder::built, [&] {
        const double now = threadCpuMs();
        longest = std::max(longest, now - last);
        last = now;
    });
    open();
    longest = std::max(longest, threadCpuMs() - last);
    last = threadCpuMs();
    EXPECT_TRUE(waitUntil([builder] { return !builder->isBuilding(); }));
    QObject::disconnect(slices);
    return longest;
}

TEST_F(BookReaderBuildTest, ALongParagraphOrLineTakesNoLongerStepsThanTheSameBytesAsWords)
{
    // A chapter of one long paragraph of one character held the event loop 31 s in one step at
    // 512 KiB, a code line 20 s: Qt breaks a word wider than its line from every line of it again.
    struct LongCase {
        const char* name;
        QString (*chapter)(const QString& line);
    };
    const LongCase cases[] = {
        { "a paragraph", [](const QString& line) { return line; } },
        { "a code line", [](const QString& line) { return QStringLiteral("```\n") + line + QStringLiteral("\n```"); } },
        { "a quoted paragraph", [](const QString& line) { return QStringLiteral("> ") + line; } },
    };
    start(SessionSnapshot::local(), QSize(400, 800));
    constexpr qsizetype kBytes = 128 * 1024;
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString hostile = c.chapter(QString(kBytes, QLatin1Char('a')));
        const QString words = c.chapter(sameBytesAsWords(kBytes));
        const qint64 id
            = addLocalBook({ { s("短章"), s("Short text.") }, { s("长章"), hostile }, { s("词章"), words } });
        openLocalReader(id);
        BookChapterView* chapterView = page()->chapterView();
        MarkdownSliceBuilder* chapterBuilder = chapterView->builder();
        const auto longestStep = [&](int chapter) {
            const double longest = longestChapterStepMs(chapterBuilder, [this, chapter] { page()->goTo(chapter); });
            page()->goTo(0);
            return longest;
        };
        // Quadratic breaking took tens of times the words' step at this size; a loaded machine
        // moves a linear one's ratio past 3 now and then, so the margin is wider than that.
        const CostComparison compared
            = compareMeasures([&] { return longestStep(1); }, [&] { return longestStep(2); }, 8, 0);
        EXPECT_TRUE(compared.holds) << compared.firstMs << " ms against " << compared.secondMs << " ms for words";
        // It shows and copies as the one paragraph or line it is.
        page()->goTo(1);
        ASSERT_TRUE(waitUntil([chapterBuilder] { return !chapterBuilder->isBuilding(); }));
        QTextCursor all(chapterView->text()->document());
        all.select(QTextCursor::Document);
        // (A code block's or quote's frame stands after a block of its own, which copies as a line.)
        EXPECT_TRUE(markdownSelectionText(all).trimmed() == QString(kBytes, QLatin1Char('a')));
        leaveReader();
    }
}

TEST_F(BookReaderBuildTest, ALongCodeBlockIsBuiltInSlicesToo)
{
    // Each built in one step before: a megabyte's fenced line took 336 ms.
    struct SlicedCase {
        const char* name;
        QString chapter;
    };
    const SlicedCase cases[] = {
        { "a code block of many lines",
            QStringLiteral("```\n") + QStringLiteral("int value = compute(first, second);\n").repeated(3000)
                + QStringLiteral("```\n\nThe very end.") },
        { "a code line",
            QStringLiteral("```\n") + QString(120 * 1024, QLatin1Char('&'))
                + QStringLiteral("\n```\n\nThe very end.") },
    };
    start(SessionSnapshot::local(), QSize(1280, 800));
    for (const SlicedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = addLocalBook({ { s("短章"), s("Short text.") }, { s("长章"), c.chapter } });
        openLocalReader(id);
        BookChapterView* chapterView = page()->chapterView();
        QSignalSpy slices(chapterView->builder(), &MarkdownSliceBuilder::built);
        page()->goTo(1);
        ASSERT_TRUE(chapterView->builder()->isBuilding());
        ASSERT_TRUE(waitUntil([&] { return !chapterView->builder()->isBuilding(); }));
        EXPECT_GT(slices.size(), 8);
        EXPECT_EQ(chapterView->text()->toPlainText(), wholeBookChapter(c.chapter)->toPlainText());
        leaveReader();
    }
}

// The line at the top of the view stays there while pictures above it arrive and take their
// height (a picture not come yet is a pixel high).
TEST_F(BookReaderBuildTest, TheFirstLineInViewStaysWhilePicturesArriveAboveIt)
{
    stub.on("GET", "/uploads/p.png", [bytes = pngBytes(300, 120).toStdString()](const StubRequest&) {
        return StubResponse { 200, bytes, "image/png", {} };
    });
    const std::shared_ptr<StubHold> held = stub.hold("GET", "/uploads/p.png");
    QString chapter = QStringLiteral("![p](/uploads/p.png)\n\n").repeated(20);
    for (int i = 0; i < 100; ++i) {
        chapter += QStringLiteral("Line %1 of the chapter.\n\n").arg(i);
    }
    start(SessionSnapshot::local(), QSize(1280, 800));
    const qint64 id = addLocalBook({ { s("图章"), chapter } });
    openLocalReader(id);
    BookChapterView* chapterView = page()->chapterView();
    ASSERT_TRUE(waitUntil([&] { return !chapterView->builder()->isBuilding() && held->waiting() > 0; }));
    QTextDocument* document = chapterView->text()->document();
    QScrollBar* bar = chapterView->text()->verticalScrollBar();
    const auto firstLine = [&] {
        const int position = document->documentLayout()->hitTest(QPointF(40, bar->value() + 2), Qt::FuzzyHit);
        return document->findBlock(position).text();
    };
    const QTextCursor line = document->find(s("Line 44 of"));
    ASSERT_FALSE(line.isNull());
    bar->setValue(int(document->documentLayout()->blockBoundingRect(line.block()).top()));
    ASSERT_EQ(firstLine(), s("Line 44 of the chapter."));

    held->release();
    BookChapterImages* store = page()->images();
    ASSERT_TRUE(waitUntil([&] { return !store->isPending() && !store->picture(s("/uploads/p.png")).image.isNull(); }));
    harness->settle(5);
    EXPECT_EQ(firstLine(), s("Line 44 of the chapter."));
    EXPECT_GT(bar->value(), 20 * 100) << "the pictures above took their height";
}

TEST_F(BookReaderBuildTest, AnotherChapterOrLeavingStopsTheBuildCleanly)
{
    openLongBook();
    page()->goTo(1);
    ASSERT_TRUE(builder->isBuilding());
    // Back to the short chapter mid-build: nothing of the long one follows it.
    page()->goTo(0);
    EXPECT_FALSE(builder->isBuilding());
    harness->settle(5);
    EXPECT_EQ(view->text()->toPlainText(), s("Short text."));

    page()->goTo(1);
    ASSERT_TRUE(builder->isBuilding());
    QPointer<BookChapterView> watched = view;
    leaveReader();
    harness->settle(5);
    EXPECT_TRUE(watched.isNull());
}

} // namespace
