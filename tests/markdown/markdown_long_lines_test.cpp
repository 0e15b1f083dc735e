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
#include "shared/markdown/markdown_table_object.h"
#include "shared/markdown/markdown_text.h"
#include "shared/markdown/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalSpy>
#include <QTextCursor>

#include <malloc.h>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// How much more than the same bytes as words a shape may hold while it is shown.
constexpr qint64 kHeldTimesWords = 4;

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

// Links side by side, each to an address of its own, to about `bytes` bytes.
QString distinctLinks(qsizetype bytes)
{
    QString text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("[a](https://a.test/%1)").arg(i);
    }
    return text;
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
    // A cell kept a format range for each span, past the bound a paragraph keeps.
    { "code spans in a cell", [](qsizetype bytes) { return tableOf(repeatedTo(QStringLiteral("`a`b"), bytes)); } },
    { "bold between letters in a cell",
        [](qsizetype bytes) { return tableOf(repeatedTo(QStringLiteral("a**b"), bytes)); } },
    // Links to addresses of their own, each a format: a live one makes the table Qt's own.
    { "links in a cell", [](qsizetype bytes) { return tableOf(distinctLinks(bytes)); } },
    { "links in a paragraph", distinctLinks },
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

// The bytes the heap holds now: glibc's count over all its arenas (none under a sanitizer, whose
// allocator keeps its own).
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// The memory the shape holds while the view shows it, laid out.
qint64 heldInView(const QString& markdown)
{
    const qint64 before = heapInUse();
    MarkdownView view(nullptr);
    view.resize(400, 800);
    view.setMarkdown(markdown);
    view.document()->setTextWidth(380);
    view.document()->documentLayout()->documentSize();
    return heapInUse() - before;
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
        const CostComparison compared
            = compareCpuMs([&] { layOutInView(hostile); }, [&] { layOutInView(words); }, 2, 2);
        EXPECT_TRUE(compared.holds) << compared.firstMs << " ms against " << compared.secondMs << " ms for words";
    }
}

TEST(MarkdownLongLines, AShapeHoldsAFewTimesTheMemoryOfTheSameBytesAsWords)
{
    constexpr qsizetype kBytes = 256 * 1024;
    heldInView(sameBytesAsWords(kBytes));
    for (const LongLineShape& shape : kLongLineShapes) {
        SCOPED_TRACE(shape.name);
        const QString hostile = shape.markdown(kBytes);
        const qint64 held = heldInView(hostile);
        const qint64 words = heldInView(shape.words ? shape.words(kBytes) : sameBytesAsWords(hostile.toUtf8().size()));
        if (held == 0 && words == 0) {
            GTEST_SKIP() << "no count of the heap under this allocator";
        }
        EXPECT_LT(held, kHeldTimesWords * words) << held << " bytes against " << words << " for words";
    }
}

TEST(MarkdownLongLines, ABlockShowsItsFirstSpansInTheirLookAndTheRestAsText)
{
    // Past kMarkdownSpansPerBlock in one block, wherever it stands, spans and links show as the text
    // around them; the next block has its own. Each "b" is a span's text.
    const int spans = kMarkdownSpansPerBlock + 50;
    const auto italic = [](const QTextCharFormat& format) { return format.fontItalic(); };
    const auto code = [](const QTextCharFormat& format) { return format.fontFixedPitch(); };
    const auto link = [](const QTextCharFormat& format) { return format.isAnchor(); };
    const QString italics = QStringLiteral("_b_ ").repeated(spans).trimmed();
    QString links;
    for (int i = 0; i < spans; ++i) {
        links += QStringLiteral("[b](https://b.test/%1) ").arg(i);
    }
    links = links.trimmed();
    // A live link in a cell makes the table Qt's own, its cells blocks.
    const auto qtTable = [](const QString& cell) {
        return QStringLiteral("| h | [x](https://x.test) |\n|---|---|\n| ") + cell + QStringLiteral(" | y |\n");
    };
    struct SpanCase {
        const char* name;
        QString markdown;
        bool (*look)(const QTextCharFormat&);
        // What the whole copies as, where it is the spans' text alone: every character is kept.
        bool copiesAsText = false;
    };
    const SpanCase cases[] = {
        { "a paragraph", italics + QStringLiteral("\n\n_b_"), italic, true },
        { "a heading", QStringLiteral("# ") + italics + QStringLiteral("\n\n_b_"), italic, true },
        { "a list item", QStringLiteral("- ") + italics + QStringLiteral("\n\n_b_"), italic, true },
        { "a quote", QStringLiteral("> ") + italics + QStringLiteral("\n\n_b_"), italic },
        { "a table's cell", tableOf(italics) + QStringLiteral("\n_b_"), italic },
        { "code in a table's cell",
            tableOf(QString(italics).replace(QLatin1Char('_'), QLatin1Char('`'))) + QStringLiteral("\n`b`"), code },
        { "a cell of Qt's table", qtTable(italics) + QStringLiteral("\n_b_"), italic },
        { "links in a paragraph", links + QStringLiteral("\n\n[b](https://b.test/next)"), link, true },
        { "links in a cell of Qt's table", qtTable(links) + QStringLiteral("\n[b](https://b.test/next)"), link },
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        MarkdownRenderer().renderDocument(document, c.markdown);
        int styled = 0;
        forEachFragment(document, [&](const QTextFragment& fragment) {
            const QTextCharFormat format = fragment.charFormat();
            if (const MarkdownTablePointer table = MarkdownTableObject::tableOf(format)) {
                for (const QList<MarkdownTableModel::Cell>& row : table->rows) {
                    for (const MarkdownTableModel::Cell& cell : row) {
                        // A cell keeps a bounded number of format ranges.
                        EXPECT_LE(cell.formats.size(), 2 * kMarkdownSpansPerBlock + 1);
                        for (const QTextLayout::FormatRange& range : cell.formats) {
                            styled += c.look(range.format)
                                ? int(cell.text.mid(range.start, range.length).count(QLatin1Char('b')))
                                : 0;
                        }
                    }
                }
            } else if (c.look(format)) {
                styled += int(fragment.text().count(QLatin1Char('b')));
            }
        });
        EXPECT_EQ(styled, kMarkdownSpansPerBlock + 1);
        const QString copied = copiedWhole(document);
        EXPECT_EQ(copied.count(QLatin1Char('b')), spans + 1);
        if (c.copiesAsText) {
            EXPECT_EQ(copied, QStringLiteral("b ").repeated(spans).trimmed() + QStringLiteral("\nb"));
        }
    }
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
        // A zero-width space of the text ends the run it follows (a break may follow it): it is kept.
        { "zero-width spaces after a run", QStringLiteral("x") + run + QStringLiteral("\u200B\u200By"),
            QStringLiteral("x") + run + QStringLiteral("\u200B\u200By") },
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
