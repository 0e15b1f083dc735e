// Building markdown a few top-level blocks at a time gives the document one build gives.
#include "markdown/markdown_fixture.h"

#include "core/text/shown_breaks.h"
#include "shared/markdown/markdown_long_text.h"
#include "shared/markdown/markdown_sliced_render.h"
#include "shared/markdown/markdown_table_object.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QTextFrame>
#include <QTextList>
#include <QThread>

#include <gtest/gtest.h>

#include <random>

#include <malloc.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

struct SlicedCase {
    const char* name;
    QString markdown;
};

QString slicedText(const char* text)
{
    return QString::fromUtf8(text);
}

std::vector<SlicedCase> slicedCases()
{
    return {
        { "fixture note", markdownFixture() },
        { "empty", QString() },
        { "loose and nested lists",
            slicedText("- one\n\n- two\n\n  more of two\n\n  - inner\n\n  - inner two\n\n3. three\n4. four\n\nafter") },
        { "fenced code with blank lines",
            slicedText("Before\n\n```cpp\nint a;\n\n\nint b;\n```\n\n    indented\n\n    code\n\n~~~\n```\n~~~\nend") },
        { "a link defined further down",
            slicedText("See [the site][s] and [that][].\n\n# Later\n\nText.\n\n[s]: https://example.com/s\n[that]: "
                       "https://example.com/t") },
        { "quotes, a table, a rule and a picture",
            slicedText("> first\n>\n> second\n\n| a | b |\n|:-|-:|\n| 1 | 2 |\n\n---\n\n## Head\n\n![alt](p.png)\n\n> "
                       "last") },
        { "prices stay text", slicedText("It costs $5 or $10.\n\n$$x$$\n\nDone.") },
        { "an empty last item", slicedText("- a\n-\nx") },
        // Paragraphs and lines past a block's bound go on in blocks of their own, where a slice may
        // end; a run without a break has its breaks put in whole whichever slice it ends in.
        { "a long paragraph of words", QStringLiteral("Some words and more of them. ").repeated(1500) },
        { "a long word", QStringLiteral("x") + QStringLiteral("&").repeated(30000) + QStringLiteral(" y") },
        { "a long word in a list item", QStringLiteral("- a\n- ") + QStringLiteral("ab").repeated(12000) + "\n- c" },
        { "a long code line",
            QStringLiteral("Before\n\n```\n") + QStringLiteral("&").repeated(20000) + QStringLiteral("\n```\n\n")
                + QStringLiteral("After.\n\n").repeated(200) },
        // Code is built as its lines come, in the colours its whole text gives (a comment over lines).
        { "long coloured code",
            QStringLiteral("```js\n/* a comment\n   over lines */\n")
                + QStringLiteral("var a = function (b) { return \"text\" + b * 2; }; // note\n").repeated(400)
                + QStringLiteral("```\n\n> ```python\n> x = 'y'\n> ```\n\n```js\n")
                + QStringLiteral("if(a){b(\"c\",1e3)}").repeated(3000) + QStringLiteral("\n\n\n```\nend") },
    };
}

MarkdownOptions slicedOptions()
{
    MarkdownOptions options;
    options.math = false;
    return options;
}

TEST(MarkdownSlicedRenderTest, SlicesOfAnySizeBuildTheDocumentOneBuildGives)
{
    for (const SlicedCase& example : slicedCases()) {
        QTextDocument whole;
        MarkdownRenderer(slicedOptions()).renderDocument(whole, example.markdown);
        for (const qsizetype budget : { qsizetype(1), qsizetype(40), qsizetype(1) << 40 }) {
            SCOPED_TRACE(std::string(example.name) + ", budget " + std::to_string(budget));
            QTextDocument sliced;
            MarkdownSlicedRender render(slicedOptions(), example.markdown);
            render.begin(sliced);
            int slices = 0;
            while (render.renderNext(budget)) {
                ++slices;
                // What is built so far is the start of the whole text (the last block's breaks are
                // put in as it grows; a code block whose lines are still coming closes its box for
                // now, a line below them).
                QString built = sliced.toPlainText().remove(QChar(kShownBreak));
                while (built.endsWith(QLatin1Char('\n'))) {
                    built.chop(1);
                }
                ASSERT_TRUE(whole.toPlainText().remove(QChar(kShownBreak)).startsWith(built));
            }
            EXPECT_TRUE(render.isDone());
            EXPECT_EQ(sliced.toHtml(), whole.toHtml());
            if (budget == 1 && example.markdown.size() > 100) {
                EXPECT_GT(slices, 2);
            }
            // A slice ends where a long paragraph goes on: no slice adds more than a few blocks'
            // worth of it.
            if (budget == 1 && example.markdown.size() > 4 * kMarkdownLongestBlock) {
                EXPECT_GT(slices, example.markdown.size() / (4 * kMarkdownLongestBlock));
            }
        }
    }
}

// What a document holds, in order, as text: every frame, block and fragment with all of its format's
// properties; lists and other objects are named by the order in which they first appear.
class DocumentDump final {
public:
    explicit DocumentDump(QTextDocument& document) { frame(document.rootFrame(), 0); }

    QString text() const { return _lines.join(QLatin1Char('\n')); }

private:
    void frame(QTextFrame* frame, int depth)
    {
        const QString indent(depth * 2, QLatin1Char(' '));
        _lines << indent + QStringLiteral("frame ") + format(frame->frameFormat());
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                this->frame(child, depth + 1);
                continue;
            }
            const QTextBlock block = it.currentBlock();
            _lines << indent + QStringLiteral(" block ") + format(block.blockFormat()) + QStringLiteral(" | ")
                    + format(block.charFormat());
            if (const QTextList* list = block.textList()) {
                _lines << indent + QStringLiteral("  in ") + format(list->format());
            }
            for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
                const QTextFragment fragment = piece.fragment();
                _lines << indent + QStringLiteral("  \"") + fragment.text() + QStringLiteral("\" ")
                        + format(fragment.charFormat());
            }
        }
    }

    QString format(const QTextFormat& format)
    {
        QStringList parts { QString::number(format.type()) };
        const QMap<int, QVariant> properties = format.properties();
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            QString value;
            if (it.key() == QTextFormat::ObjectIndex) {
                const int index = it.value().toInt();
                value = QStringLiteral("object %1")
                            .arg(_objects.contains(index) ? _objects.value(index) : _objects.size());
                _objects.insert(index, _objects.value(index, int(_objects.size())));
            } else if (it.key() == kMarkdownTableProperty) {
                const MarkdownTablePointer table = MarkdownTableObject::tableOf(format);
                value = table ? table->plainText() : QString();
            } else {
                QDebug(&value).nospace() << it.value();
            }
            parts << QString::number(it.key(), 16) + QLatin1Char('=') + value;
        }
        return parts.join(QLatin1Char(' '));
    }

    QStringList _lines;
    QHash<int, int> _objects;
};

// Lines of every kind of block and inline piece, and the ones that end or continue them.
const char* const kGeneratedLines[] = { "a", "some *em* and **strong** text", "- a", "-", "- ", "* b", "+ c", "1. one",
    "2. two", "3) three", "- [ ] todo", "- [x] done", "  - nested", "    - deeper", "   more", "  1. inner", "> quote",
    ">", "> - quoted item", "> > deeper", "# Head", "## Sub", "===", "---", "***", "```", "```cpp", "~~~",
    "    indented", "int x = 1;", "| x | y |", "|---|:-:|", "| 1 | [l](http://e.test) |", "$$x^2$$", "costs $5 and $x$",
    "\\$ sign", "[ref]: http://e.test/r", "see [ref] and <http://e.test/a>", "![pic](p.png \"t\")", "<div>", "hard  ",
    "break\\", "www.e.test/p", "", "", "" };

TEST(MarkdownSlicedRenderTest, GeneratedTextsBuildTheSameDocumentInSlicesAsWhole)
{
    std::mt19937 random(20240611);
    const auto below = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    for (int round = 0; round < 400; ++round) {
        QStringList lines;
        for (int count = 1 + below(14); count > 0; --count) {
            lines << QString::fromUtf8(kGeneratedLines[below(int(std::size(kGeneratedLines)))]);
        }
        const QString markdown = lines.join(QLatin1Char('\n'));
        MarkdownOptions options;
        options.math = below(2) == 0;
        if (below(2) == 0) {
            options.images = [](const MarkdownImageRequest& request) {
                QImage picture(4, 3, QImage::Format_ARGB32);
                picture.fill(Qt::blue);
                return request.title.isEmpty() ? MarkdownImage::message(request.alt) : MarkdownImage::picture(picture);
            };
        }
        SCOPED_TRACE(QStringLiteral("math %1, images %2, text:\n%3")
                         .arg(options.math)
                         .arg(bool(options.images))
                         .arg(markdown)
                         .toStdString());
        QTextDocument whole;
        MarkdownRenderer(options).renderDocument(whole, markdown);
        const QString expected = DocumentDump(whole).text();
        // Slices of one top-level block each, and of a few.
        for (const qsizetype budget : { qsizetype(1), qsizetype(1 + below(64)) }) {
            QTextDocument sliced;
            MarkdownSlicedRender render(options, markdown);
            render.begin(sliced);
            while (render.renderNext(budget)) { }
            ASSERT_EQ(DocumentDump(sliced).text().toStdString(), expected.toStdString()) << "budget " << budget;
        }
    }
}

// Top-level blocks that hold a whole chapter: each is sliced between its inner blocks, and what
// the slices build is what one build gives.
struct LongBlockCase {
    const char* name;
    QString markdown;
    // Slices a budget of 4 KB makes at least (one for the block when it is not sliced inside). Each
    // text is about 200 KB: the first 64 KB of a long block go in one slice.
    int slices;
};

std::vector<LongBlockCase> longBlockCases()
{
    const auto repeated = [](const QString& line, int count) {
        QString text;
        for (int i = 0; i < count; ++i) {
            text += line.arg(i);
        }
        return text;
    };
    const QString sentence = QStringLiteral("words and *more* words about the river, the **book** and the window ");
    return {
        { "a bulleted list",
            QStringLiteral("Before.\n\n")
                + repeated(QStringLiteral("- item %1 ") + sentence + QStringLiteral("\n"), 2400)
                + QStringLiteral("\nAfter."),
            20 },
        // Past 512 items its numbers are written out, in front of the items built before.
        { "a numbered list", repeated(QStringLiteral("1. item %1 ") + sentence + QStringLiteral("\n"), 2400), 20 },
        { "a loose list of paragraphs and code",
            repeated(QStringLiteral("- item %1\n\n  ") + sentence
                    + QStringLiteral("\n\n  ```\n  code %1\n\n  more\n  ```\n\n"),
                1600),
            20 },
        { "a quote",
            repeated(
                QStringLiteral("> paragraph %1 ") + sentence + QStringLiteral("\n>\n> - a\n>   - b %1\n>\n"), 1800),
            20 },
        { "a list in a quote",
            repeated(QStringLiteral("> - item %1 ") + sentence + QStringLiteral("\n>   > inner %1\n"), 2000), 20 },
        { "a table",
            QStringLiteral("| a | b |\n|---|:-:|\n")
                + repeated(QStringLiteral("| %1 | ") + sentence + QStringLiteral("|\n"), 2400),
            20 },
        { "fenced code",
            QStringLiteral("```\n") + repeated(QStringLiteral("line %1 ") + sentence + QStringLiteral("\n\n"), 2400)
                + QStringLiteral("```\nafter"),
            1 },
    };
}

TEST(MarkdownSlicedRenderTest, ALongBlockIsSlicedBetweenItsInnerBlocksAndBuildsAsOneBuild)
{
    for (const LongBlockCase& example : longBlockCases()) {
        for (const bool math : { false, true }) {
            MarkdownOptions options = slicedOptions();
            options.math = math;
            QTextDocument whole;
            MarkdownRenderer(options).renderDocument(whole, example.markdown);
            const QString expected = DocumentDump(whole).text();
            // Math reads the text once more before md4c; one budget tells whether it changes a slice.
            for (const qsizetype budget : math ? std::vector<qsizetype> { 4096 } : std::vector<qsizetype> { 1, 4096 }) {
                SCOPED_TRACE(std::string(example.name) + (math ? ", math" : "") + ", budget " + std::to_string(budget));
                QTextDocument sliced;
                MarkdownSlicedRender render(options, example.markdown);
                render.begin(sliced);
                int slices = 0;
                qsizetype read = 0;
                while (render.renderNext(budget)) {
                    ++slices;
                    // Once a block is known to be long, a slice reads its budget and one inner block more.
                    if (example.slices > 1 && read > MarkdownSlicedRender::kLongBlockBytes) {
                        EXPECT_LT(render.bytesRead() - read, MarkdownSlicedRender::sliceBudget(budget, read) + 2048);
                    }
                    read = render.bytesRead();
                }
                EXPECT_EQ(DocumentDump(sliced).text().toStdString(), expected.toStdString());
                if (budget > 1) {
                    EXPECT_GE(slices, example.slices);
                }
            }
        }
    }
}

// Many short paragraphs: md4c reads many batches of events from it.
QString longChapter()
{
    QString markdown;
    for (int i = 0; i < 20000; ++i) {
        markdown += QStringLiteral("Paragraph %1 of a long chapter.\n\n").arg(i);
    }
    return markdown;
}

TEST(MarkdownSlicedRenderTest, BeginningAnewOrEndingMidwayLeavesTheReadingBehind)
{
    const QString markdown = longChapter();
    QTextDocument whole;
    MarkdownRenderer(slicedOptions()).renderDocument(whole, markdown);
    QTextDocument document;
    {
        // Ended while md4c may still be reading.
        MarkdownSlicedRender abandoned(slicedOptions(), markdown);
        abandoned.begin(document);
        abandoned.renderNext(1);
    }
    MarkdownSlicedRender render(slicedOptions(), markdown);
    render.begin(document);
    render.renderNext(4096);
    render.begin(document);
    render.renderRest();
    EXPECT_EQ(document.toPlainText(), whole.toPlainText());
}

int threadsRunning()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Waits until md4c stands still behind the slices, having read as far ahead of them as it does.
void waitUntilTheReadingWaits(const MarkdownSlicedRender& render)
{
    QDeadlineTimer deadline(60000);
    while (render.isReadingAhead() && !deadline.hasExpired()) {
        QThread::msleep(1);
    }
    ASSERT_FALSE(render.isReadingAhead());
}

TEST(MarkdownSlicedRenderTest, AReadingWaitingForItsSlicesEndsWhenTheRenderBeginsAnewOrEnds)
{
    const QString markdown = longChapter();
    QTextDocument document;
    const int before = threadsRunning();
    for (int i = 0; i < 3; ++i) {
        MarkdownSlicedRender render(slicedOptions(), markdown);
        render.begin(document);
        render.renderNext(1);
        waitUntilTheReadingWaits(render);
        render.begin(document);
        render.renderNext(1);
        waitUntilTheReadingWaits(render);
    }
    // Each reading left waiting would hold its thread, and all it read, for as long as the program runs.
    QDeadlineTimer deadline(60000);
    while (threadsRunning() > before && !deadline.hasExpired()) {
        QThread::msleep(1);
    }
    EXPECT_LE(threadsRunning(), before);
}

// The bytes the heap holds now (none counted under a sanitizer, whose allocator keeps its own).
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// What a chapter of paragraphs of links to addresses of their own, `bytes` long, holds once its
// first slice is shown and md4c has read as far ahead as it does (md4c keeps what it marked in a
// paragraph until the paragraph's end: these are short).
qint64 heldAfterTheFirstSlice(qsizetype bytes)
{
    QString markdown;
    for (int i = 0; markdown.size() < bytes; ++i) {
        markdown += QStringLiteral("[a](https://a.test/%1)").arg(i);
        if (i % 64 == 63) {
            markdown += QStringLiteral("\n\n");
        }
    }
    QTextDocument document;
    const qint64 before = heapInUse();
    MarkdownSlicedRender render(slicedOptions(), markdown);
    render.begin(document);
    render.renderNext(4096);
    waitUntilTheReadingWaits(render);
    return heapInUse() - before;
}

TEST(MarkdownSlicedRenderTest, WhatIsReadAheadOfTheSlicesIsBoundedWhateverTheTextsLength)
{
    // Each link's address and title were held from the reading until the slices played them: the
    // whole paragraph's, read ahead of them.
    const qint64 small = heldAfterTheFirstSlice(256 * 1024);
    const qint64 large = heldAfterTheFirstSlice(1024 * 1024);
    if (small == 0 && large == 0) {
        GTEST_SKIP() << "no count of the heap under this allocator";
    }
    // The text itself (1 MB as UTF-8 and as UTF-16) is held at either size.
    EXPECT_LT(large, 2 * small + 4 * 1024 * 1024) << large << " bytes against " << small << " at a quarter";
}

TEST(MarkdownSlicedRenderTest, TheRestIsBuiltInOneGoAndProgressIsCountedInBytes)
{
    const QString markdown = slicedText("# 标题\n\nFirst.\n\nSecond.\n\nThird.");
    QTextDocument document;
    MarkdownSlicedRender render(slicedOptions(), markdown);
    render.begin(document);
    EXPECT_FALSE(render.isDone());
    EXPECT_TRUE(render.renderNext(1));
    EXPECT_EQ(document.toPlainText(), slicedText("标题"));
    EXPECT_GT(render.bytesRead(), 0);
    render.renderRest();
    EXPECT_TRUE(render.isDone());
    EXPECT_EQ(render.bytesRead(), render.bytesTotal());
    EXPECT_EQ(document.toPlainText(), slicedText("标题\nFirst.\nSecond.\nThird."));
    EXPECT_FALSE(render.renderNext(1));
}

} // namespace
