// Text a learner pastes or opens that Qt would lay out in time growing with the square of a line:
// a word with no break opportunity (a hash, a separator, a minified line), and the shapes md4c or
// the renderer read slowly. Each is laid out in the view the product shows it in, in time linear in
// its size, shown with breaks that no copy holds.
#include "markdown/markdown_fixture.h"
#include "support/thread_time.h"

#include "core/text/shown_breaks.h"
#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_live_updates.h"
#include "shared/markdown/markdown_long_text.h"
#include "shared/markdown/markdown_sliced_render.h"
#include "shared/markdown/markdown_text.h"
#include "shared/markdown/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalSpy>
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
    // Grapheme clusters longer than a line: a base and its marks, joiners, pictographs joined; many
    // marks on every base; letters of both directions side by side.
    { "a base and acute accents",
        [](qsizetype bytes) { return QStringLiteral("a") + repeatedTo(QStringLiteral("\u0301"), bytes); } },
    { "a base and joiners",
        [](qsizetype bytes) { return QStringLiteral("a") + repeatedTo(QStringLiteral("\u200D"), bytes); } },
    { "pictographs joined",
        [](qsizetype bytes) {
            return repeatedTo(QStringLiteral("\U0001F469\u200D"), bytes) + QStringLiteral("\U0001F469");
        } },
    { "64 marks on every base",
        [](qsizetype bytes) { return repeatedTo(QStringLiteral("a") + QString(64, QChar(0x0301)), bytes); } },
    { "both directions side by side", [](qsizetype bytes) { return repeatedTo(QStringLiteral("a\u05D0"), bytes); } },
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

// Waits until every formula of the document is in place.
void settleFormulas(QTextDocument& document)
{
    QSignalSpy updated(MarkdownLiveUpdates::of(&document), &MarkdownLiveUpdates::updated);
    while (markdownDocumentPending(document)) {
        if (!updated.wait(60000)) {
            ADD_FAILURE() << "formulas never arrived";
            return;
        }
    }
}

// Formulas whose TeX holds a run longer than kLongestUnbrokenRun, each with the text around it.
struct LongFormulaShape {
    const char* name;
    QString markdown;
    int formulas;
};

std::vector<LongFormulaShape> longFormulaShapes()
{
    const QString letters = QString(300, QLatin1Char('b'));
    const QString digits = QString(400, QLatin1Char('7'));
    const QString run = QString(600, QLatin1Char('a'));
    return {
        { "an inline run of letters", QStringLiteral("Before $") + letters + QStringLiteral("$ after"), 1 },
        { "a display run of letters", QStringLiteral("Before\n\n$$") + letters + QStringLiteral("$$\n\nafter"), 1 },
        { "an inline run of digits", QStringLiteral("Before $") + digits + QStringLiteral("$ after"), 1 },
        { "a display run of digits", QStringLiteral("$$") + digits + QStringLiteral("$$"), 1 },
        { "two in one paragraph",
            QStringLiteral("One $") + letters + QStringLiteral("$ and two $") + digits + QStringLiteral("$ end."), 2 },
        { "inline and display in one paragraph",
            QStringLiteral("One $") + letters + QStringLiteral("$ and $$") + digits + QStringLiteral("$$ end."), 2 },
        // The text's own run goes on both sides of the formula: it has its breaks, the formula none.
        { "between long runs", run + QStringLiteral("$") + letters + QStringLiteral("$") + run, 1 },
    };
}

// The document shows each formula as its picture and no character of its TeX beside it; a copy
// gives the text as written.
void expectFormulasWhole(QTextDocument& document, const LongFormulaShape& shape)
{
    int pictures = 0;
    int placeholders = 0;
    QString shown;
    forEachFragment(document, [&](const QTextFragment& fragment) {
        const QTextCharFormat format = fragment.charFormat();
        placeholders += format.hasProperty(kMarkdownMathSerialProperty) ? 1 : 0;
        if (format.objectType() != QTextFormat::NoObject) {
            pictures += int(fragment.length());
        } else {
            shown += fragment.text();
        }
    });
    EXPECT_EQ(placeholders, 0);
    EXPECT_EQ(pictures, shape.formulas);
    EXPECT_FALSE(
        shown.contains(QLatin1Char('b')) || shown.contains(QLatin1Char('7')) || shown.contains(QLatin1Char('$')))
        << shown.left(80).toStdString();
    QString written = shape.markdown;
    written.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    EXPECT_EQ(copiedWhole(document).remove(QLatin1Char('\n')), written.remove(QLatin1Char('\n')));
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
            // A cluster longer than the longest one shown whole is cut inside a little later, never
            // inside a surrogate pair.
            ASSERT_LE(
                writtenText(block).size(), kMarkdownLongestBlock + kLongestUnbrokenRun + kLongestShownCluster + 1);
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
        const auto [hostileMs, wordsMs] = leastCpuMs([&] { layOutInView(hostile); }, [&] { layOutInView(words); });
        EXPECT_LT(hostileMs, 2 * wordsMs + 2) << hostileMs << " ms against " << wordsMs << " ms for words";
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

TEST(MarkdownLongLines, AFormulaWithALongRunIsTypesetWholeAndNothingOfItsSourceIsLeftBesideIt)
{
    for (const LongFormulaShape& shape : longFormulaShapes()) {
        SCOPED_TRACE(shape.name);
        {
            QTextDocument document;
            MarkdownRenderer().renderDocument(document, shape.markdown);
            settleFormulas(document);
            expectFormulasWhole(document, shape);
        }
        {
            // A block at a time, as the long views build a text.
            QTextDocument document;
            MarkdownSlicedRender render(MarkdownOptions {}, shape.markdown);
            render.begin(document);
            while (render.renderNext(1)) { }
            settleFormulas(document);
            expectFormulasWhole(document, shape);
        }
    }
}
