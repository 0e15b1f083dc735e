// Text a learner pastes or opens that Qt would lay out in time growing with the square of a line:
// a word with no break opportunity (a hash, a separator, a minified line), and the shapes md4c or
// the renderer read slowly. Each is laid out in the view the product shows it in, in time linear in
// its size, shown with breaks that no copy holds.
#include "markdown/markdown_fixture.h"
#include "support/thread_time.h"

#include "core/text/shown_breaks.h"
#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_long_text.h"
#include "shared/markdown/markdown_text.h"
#include "shared/markdown/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

struct LongLineShape {
    const char* name;
    // The shape at about `bytes` bytes.
    QString (*markdown)(qsizetype bytes);
    // The same bytes as words where the shape stands (a code line, a cell), for a shape that is laid
    // out about as fast as them; none where the shape costs more by its nature (a format every two
    // characters, a link or a column every few).
    QString (*words)(qsizetype bytes) = nullptr;
};

QString repeatedTo(const QString& piece, qsizetype bytes)
{
    return piece.repeated(std::max<qsizetype>(1, bytes / piece.toUtf8().size()));
}

QString tableOf(const QString& cell)
{
    return QStringLiteral("| head |\n|---|\n| ") + cell + QStringLiteral(" |\n");
}

QString fencedLine(const QString& line)
{
    return QStringLiteral("```\n") + line + QStringLiteral("\n```\n");
}

const LongLineShape kLongLineShapes[] = {
    { "one character", [](qsizetype bytes) { return repeatedTo(QStringLiteral("a"), bytes); }, sameBytesAsWords },
    { "ampersands", [](qsizetype bytes) { return repeatedTo(QStringLiteral("&"), bytes); }, sameBytesAsWords },
    { "brackets", [](qsizetype bytes) { return repeatedTo(QStringLiteral("["), bytes); } },
    { "tags left as text", [](qsizetype bytes) { return repeatedTo(QStringLiteral("<b>"), bytes); } },
    { "marks side by side", [](qsizetype bytes) { return repeatedTo(QStringLiteral("*a_"), bytes); } },
    { "bold between letters", [](qsizetype bytes) { return repeatedTo(QStringLiteral("a**b"), bytes); } },
    { "no-break spaces", [](qsizetype bytes) { return repeatedTo(QStringLiteral("a\u00A0"), bytes); } },
    { "Chinese closing marks", [](qsizetype bytes) { return repeatedTo(QStringLiteral("。"), bytes); } },
    // The code font has no zero-width space, which Qt shaped apart in a fallback font.
    { "a code line", [](qsizetype bytes) { return fencedLine(repeatedTo(QStringLiteral("&"), bytes)); },
        [](qsizetype bytes) { return fencedLine(sameBytesAsWords(bytes)); } },
    // One cell was laid out as one line of text, whose layout grows faster than its length.
    { "words in a cell", [](qsizetype bytes) { return tableOf(sameBytesAsWords(bytes)); }, sameBytesAsWords },
    { "a quoted line", [](qsizetype bytes) { return QStringLiteral("> ") + repeatedTo(QStringLiteral("&"), bytes); } },
    { "a table cell", [](qsizetype bytes) { return tableOf(repeatedTo(QStringLiteral("&"), bytes)); },
        [](qsizetype bytes) { return tableOf(sameBytesAsWords(bytes)); } },
    { "escaped pipes in a cell", [](qsizetype bytes) { return tableOf(repeatedTo(QStringLiteral("\\|"), bytes)); },
        [](qsizetype bytes) { return tableOf(sameBytesAsWords(bytes)); } },
    { "bare addresses", [](qsizetype bytes) { return repeatedTo(QStringLiteral(" www.a.b"), bytes); } },
    { "addresses after brackets", [](qsizetype bytes) { return repeatedTo(QStringLiteral("(http://a.b"), bytes); } },
    { "many columns",
        [](qsizetype bytes) {
            const qsizetype columns = bytes / 6;
            return QStringLiteral("|a").repeated(columns) + QStringLiteral("|\n")
                + QStringLiteral("|-").repeated(columns) + QStringLiteral("|\n")
                + QStringLiteral("|a").repeated(columns) + QStringLiteral("|\n");
        } },
};

// The shape in the view that shows markdown (the book reader's and the community's), laid out at a
// narrow width, as a window shows it.
void layOutInView(const QString& markdown)
{
    MarkdownView view(nullptr);
    view.resize(400, 800);
    view.setMarkdown(markdown);
    view.document()->setTextWidth(380);
    view.document()->documentLayout()->documentSize();
}

// The text of a block as written: its shown breaks left out.
QString writtenText(const QTextBlock& block)
{
    QString text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        QString piece = it.fragment().text();
        if (it.fragment().charFormat().boolProperty(kMarkdownShownBreaksProperty)) {
            piece.remove(QChar(kShownBreak));
        }
        text += piece;
    }
    return text;
}

QString copiedWhole(QTextDocument& document)
{
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    return markdownSelectionText(all);
}

} // namespace

TEST(MarkdownLongLines, NoBlockHoldsALongRunWithoutABreakOrRunsPastItsBound)
{
    for (const LongLineShape& shape : kLongLineShapes) {
        SCOPED_TRACE(shape.name);
        QTextDocument document;
        MarkdownRenderer().renderDocument(document, shape.markdown(64 * 1024));
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const std::vector<ShownBreakRun> runs = shownBreakRuns(block.text());
            ASSERT_TRUE(runs.empty()) << "a run of " << runs.front().end - runs.front().start << " at block "
                                      << block.blockNumber();
            ASSERT_LE(writtenText(block).size(), kMarkdownLongestBlock + kLongestUnbrokenRun);
        }
        EXPECT_FALSE(copiedWhole(document).contains(QChar(kShownBreak)));
    }
}

TEST(MarkdownLongLines, EachShapeIsLaidOutInTheViewInLinearTime)
{
    for (const LongLineShape& shape : kLongLineShapes) {
        SCOPED_TRACE(shape.name);
        const QString small = shape.markdown(16 * 1024);
        const QString large = shape.markdown(64 * 1024);
        double grown = 0;
        EXPECT_TRUE(growsLinearly([&] { layOutInView(small); }, [&] { layOutInView(large); }, &grown))
            << grown << " times the time at four times the size";
    }
}

TEST(MarkdownLongLines, AShapeIsLaidOutInTheViewAsFastAsTheSameBytesAsWordsThere)
{
    for (const LongLineShape& shape : kLongLineShapes) {
        if (!shape.words) {
            continue;
        }
        SCOPED_TRACE(shape.name);
        const QString hostile = shape.markdown(256 * 1024);
        const QString words = shape.words(256 * 1024);
        const CostComparison compared
            = compareCpuMs([&] { layOutInView(hostile); }, [&] { layOutInView(words); }, 2, 2);
        EXPECT_TRUE(compared.holds) << compared.firstMs << " ms against " << compared.secondMs << " ms for words";
    }
}

TEST(MarkdownLongLines, ABlockShowsItsFirstSpansInTheirLookAndTheRestAsText)
{
    // Past kMarkdownSpansPerBlock in one paragraph, bold shows as the text around it; the next
    // paragraph has its own.
    const int spans = kMarkdownSpansPerBlock + 50;
    const QString paragraph = QStringLiteral("**b** ").repeated(spans).trimmed();
    QTextDocument document;
    MarkdownRenderer().renderDocument(document, paragraph + QStringLiteral("\n\n**next**"));
    int bold = 0;
    int boldInLast = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().fontWeight() < QFont::Bold) {
                continue;
            }
            const int count = int(it.fragment().text().count(QLatin1Char('b')));
            bold += count;
            boldInLast += block.next().isValid() ? 0 : int(it.fragment().text().size());
        }
    }
    EXPECT_EQ(bold, kMarkdownSpansPerBlock);
    EXPECT_EQ(boldInLast, 4);
    EXPECT_EQ(copiedWhole(document), QStringLiteral("b ").repeated(spans).trimmed() + QStringLiteral("\nnext"));
}

TEST(MarkdownLongLines, ALongRunCopiesAsWrittenWithItsLookAndNoBreaks)
{
    const QString run = repeatedTo(QStringLiteral("0123456789abcdef"), 20 * 1024);
    struct CopyCase {
        const char* name;
        QString markdown;
        QString copied;
    };
    const CopyCase cases[] = {
        { "a paragraph", QStringLiteral("Before ") + run + QStringLiteral(" after"),
            QStringLiteral("Before ") + run + QStringLiteral(" after") },
        { "bold in the middle", QStringLiteral("x") + run + QStringLiteral("**bold**") + run,
            QStringLiteral("x") + run + QStringLiteral("bold") + run },
        // The block the code's frame stands after copies as a line of its own, as it always did.
        { "a code line", QStringLiteral("```\n") + run + QStringLiteral("\n```"), QStringLiteral("\n") + run },
        { "a link's label", QStringLiteral("[") + run + QStringLiteral("](https://example.com)"), run },
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        MarkdownRenderer().renderDocument(document, c.markdown);
        const QString copied = copiedWhole(document);
        EXPECT_TRUE(copied == c.copied) << copied.size() << " against " << c.copied.size() << ": "
                                        << copied.left(40).toStdString() << " ... " << copied.right(40).toStdString();
        // The shown text keeps each character's look: the bold stays bold, the link a link.
        int bold = 0;
        int linked = 0;
        forEachFragment(document, [&](const QTextFragment& fragment) {
            const QString text = QString(fragment.text()).remove(QChar(kShownBreak));
            bold += fragment.charFormat().fontWeight() == QFont::Bold ? int(text.count(QStringLiteral("bold"))) : 0;
            linked += fragment.charFormat().isAnchor() ? int(text.size() - text.count(QChar(kShownBreak))) : 0;
        });
        EXPECT_EQ(bold, c.markdown.contains(QStringLiteral("**bold**")) ? 1 : 0);
        EXPECT_EQ(linked, c.markdown.startsWith(QLatin1Char('[')) ? run.size() : 0);
    }
}

TEST(MarkdownLongLines, AParagraphKeepsItsFirstBareAddressesAsLinksAndShowsTheRestAsText)
{
    QString paragraph;
    constexpr int kAddresses = kMarkdownBareAddressesPerBlock + 20;
    for (int i = 0; i < kAddresses; ++i) {
        paragraph += QStringLiteral("see www.site%1.test and ").arg(i);
    }
    QTextDocument document;
    MarkdownRenderer().renderDocument(
        document, paragraph + QStringLiteral("\n\n`www.in.code` and www.next.test in the next paragraph"));
    QStringList links;
    forEachFragment(document, [&](const QTextFragment& fragment) {
        if (fragment.charFormat().isAnchor()) {
            links << fragment.charFormat().anchorHref();
        }
    });
    ASSERT_EQ(links.size(), kMarkdownBareAddressesPerBlock + 1);
    EXPECT_EQ(links.first(), QStringLiteral("http://www.site0.test"));
    EXPECT_EQ(links.last(), QStringLiteral("http://www.next.test"));
    // Every address shows as written, the ones past the bound too, and code as it is.
    const QString copied = copiedWhole(document);
    EXPECT_TRUE(copied.contains(QStringLiteral("see www.site%1.test and").arg(kAddresses - 1)));
    EXPECT_TRUE(copied.contains(QStringLiteral("www.in.code and www.next.test")));
    EXPECT_FALSE(copied.contains(QLatin1Char('\\')));
}
