// The renderer on the fixture note: what the built document holds (blocks, formats, objects, links).
#include "markdown/markdown_fixture.h"

#include "core/design_system/tokens/markdown_colors.h"
#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_math_object.h"
#include "shared/markdown/markdown_table_object.h"
#include "shared/markdown/markdown_text.h"

#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Renders the fixture note once for the suite; each TEST_F then only reads that one document. A
// test that changed it would change what the later ones see, so a case that needs other markdown
// uses plain TEST with a document of its own, as the MarkdownTables tests do.
class MarkdownDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_document = new QTextDocument();
        // Settled, not merely rendered: the formula test counts math objects and the copy test
        // expects no bare object character, so formula placeholders must be gone before the first
        // test runs.
        renderSettled(MarkdownRenderer(), *s_document, markdownFixture());
    }
    static void TearDownTestSuite()
    {
        delete s_document;
        s_document = nullptr;
    }
    static const QTextDocument& document() { return *s_document; }

    // Walks the frame tree breadth first, with the growing list as its own queue. Siblings keep
    // the order childFrames() gives, and a nested frame comes after all shallower ones; callers
    // index the result, so the order matters. The loop goes by index because append may move the
    // list's storage and would break iterators.
    static QList<QTextFrame*> framesOfKind(MarkdownBlockKind kind)
    {
        QList<QTextFrame*> found;
        QList<QTextFrame*> frames { s_document->rootFrame() };
        for (qsizetype i = 0; i < frames.size(); ++i) {
            frames.append(frames[i]->childFrames());
            if (frames[i]->frameFormat().intProperty(kMarkdownBlockKindProperty) == int(kind)) {
                found.append(frames[i]);
            }
        }
        return found;
    }

    // The frame's first and last positions lie inside it, so the selection leaves out the frame's
    // own boundary characters. The text goes through markdownSelectionText, so it is compared as a
    // copy would give it: two code lines come out joined by one newline.
    static QString frameText(QTextFrame* frame)
    {
        QTextCursor cursor(s_document);
        cursor.setPosition(frame->firstPosition());
        cursor.setPosition(frame->lastPosition(), QTextCursor::KeepAnchor);
        return markdownSelectionText(cursor);
    }

    // The foreground of the first fragment whose text is exactly `word` inside `frame`.
    static QColor colorOfWord(QTextFrame* frame, const QString& word)
    {
        // An invalid colour stands for not found, and equals none of the expected ones. It also
        // marks that nothing was taken yet, since forEachFragment cannot be stopped early. The
        // match is on a whole fragment: a word that shares its format with its neighbours is part
        // of a longer fragment and is not found.
        QColor color;
        forEachFragment(*s_document, [&](const QTextFragment& fragment) {
            if (!color.isValid() && fragment.text() == word && fragment.position() >= frame->firstPosition()
                && fragment.position() < frame->lastPosition()) {
                color = fragment.charFormat().foreground().color();
            }
        });
        return color;
    }

    static inline QTextDocument* s_document = nullptr;
};

TEST_F(MarkdownDocumentTest, HeadingsCarryTheirLevelAndALargerBoldFont)
{
    QList<std::pair<int, QString>> headings;
    for (QTextBlock block = document().begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0) {
            headings.append({ block.blockFormat().headingLevel(), block.text() });
            EXPECT_EQ(block.charFormat().fontWeight(), QFont::Bold);
            // pixelSize() is -1 for a font sized in points, so this also requires heading sizes in
            // pixels.
            EXPECT_GT(block.charFormat().font().pixelSize(), MarkdownStyle::standard().font.pixelSize());
        }
    }
    const QList<std::pair<int, QString>> expected { { 1, QStringLiteral("Reading notes") },
        { 2, QStringLiteral("Words and levels") } };
    EXPECT_EQ(headings, expected);
}

TEST_F(MarkdownDocumentTest, InlineFormatsFollowTheMarkup)
{
    // Keyed by the exact fragment text, so a word that occurs twice keeps its last format. A word
    // that is missing, or merged into a longer fragment, yields a default format and fails the
    // checks below.
    QHash<QString, QTextCharFormat> formats;
    forEachFragment(
        document(), [&](const QTextFragment& fragment) { formats.insert(fragment.text(), fragment.charFormat()); });
    EXPECT_EQ(formats.value(QStringLiteral("strong")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formats.value(QStringLiteral("emphasis")).fontItalic());
    EXPECT_TRUE(formats.value(QStringLiteral("struck")).fontStrikeOut());
    EXPECT_TRUE(formats.value(QStringLiteral("inline code")).fontFixedPitch());
    EXPECT_EQ(formats.value(QStringLiteral("inline code")).background().color(),
        QColor::fromRgba(MarkdownColors::kInlineCodeBackground));
}

TEST_F(MarkdownDocumentTest, TheTableHasAHeaderRowAndAlignedColumns)
{
    // A table of styled text is one table object, which copies as its cells.
    MarkdownTablePointer table;
    QString copied;
    forEachFragment(document(), [&](const QTextFragment& fragment) {
        if (fragment.charFormat().objectType() == MarkdownTableObject::kObjectType) {
            table = MarkdownTableObject::tableOf(fragment.charFormat());
            copied = fragment.charFormat().stringProperty(kMarkdownSourceProperty);
        }
    });
    // Fatal checks, since the cells read below use rows and columns up to index 2. Three rows are
    // the header and two body rows; the line of dashes in the markup is not a row of the model.
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rows.size(), 3);
    ASSERT_EQ(table->columns, 3);
    const auto cell = [&](int row, int column) { return table->rows[row][column]; };
    EXPECT_EQ(cell(0, 0).text, QStringLiteral("word"));
    EXPECT_EQ(cell(1, 1).text, QStringLiteral("遵守"));
    EXPECT_EQ(cell(2, 2).text, QStringLiteral("C1"));
    EXPECT_EQ(cell(0, 0).format.fontWeight(), QFont::Bold);
    EXPECT_NE(cell(1, 0).format.fontWeight(), QFont::Bold);
    EXPECT_EQ(cell(1, 0).alignment & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(cell(1, 1).alignment & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(cell(1, 2).alignment & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(copied, QStringLiteral("word\nmeaning\nlevel\nabide\n遵守\nB2\nbrisk\n轻快的\nC1"));
}

TEST(MarkdownTables, StyledCellsStayStyledAndRicherTablesAreQtTables)
{
    struct Case {
        const char* markdown;
        bool object;
    };
    // A live link or a formula needs Qt's own table; bold, code, struck and italic text fit the
    // object. The javascript link falls on the object's side because it is not made a live link,
    // which leaves a plain label.
    const Case cases[] = {
        { "| a | b |\n|---|---|\n| **bold** `code` | ~~x~~ *y* |\n", true },
        { "| a | b |\n|---|---|\n| [web](https://example.com) | x |\n", false },
        { "| a | b |\n|---|---|\n| $x^2$ | x |\n", false },
        { "| a | b |\n|---|---|\n| [plain](javascript:alert(1)) | x |\n", true },
    };
    for (const Case& c : cases) {
        QTextDocument document;
        renderSettled(MarkdownRenderer(), document, QString::fromUtf8(c.markdown));
        MarkdownTablePointer table;
        bool link = false;
        // Cells of a Qt table are blocks of the document, so their fragments are visited here and
        // an anchor in them is seen. A table object is a single fragment, whose cells are read
        // from its model instead.
        forEachFragment(document, [&](const QTextFragment& fragment) {
            table = table ? table : MarkdownTableObject::tableOf(fragment.charFormat());
            link = link || fragment.charFormat().isAnchor();
        });
        bool qtTable = false;
        for (QTextFrame* frame : document.rootFrame()->childFrames()) {
            qtTable = qtTable || qobject_cast<QTextTable*>(frame);
        }
        EXPECT_EQ(bool(table), c.object) << c.markdown;
        EXPECT_EQ(qtTable, !c.object) << c.markdown;
        // Of the two cases without an object, the web link must give an anchor and the formula,
        // with no https in its markdown, none.
        if (!table) {
            // The link in a Qt table is live.
            EXPECT_EQ(link, QString::fromUtf8(c.markdown).contains(QStringLiteral("https")));
        } else if (table->rows[1][0].text == QStringLiteral("bold code")) {
            // Runs keep their looks: bold, code, struck, italic.
            const MarkdownTableModel::Cell& first = table->rows[1][0];
            // The space between the two words is a run too: bold, space, code makes three, so the
            // styled runs are at 0 and 2. The second cell counts the same way.
            ASSERT_EQ(first.formats.size(), 3);
            EXPECT_EQ(first.formats[0].format.fontWeight(), QFont::Bold);
            EXPECT_TRUE(first.formats[2].format.fontFixedPitch());
            ASSERT_EQ(table->rows[1][1].formats.size(), 3);
            EXPECT_TRUE(table->rows[1][1].formats[0].format.fontStrikeOut());
            EXPECT_TRUE(table->rows[1][1].formats[2].format.fontItalic());
        } else {
            EXPECT_EQ(table->rows[1][0].text, QStringLiteral("plain"));
        }
    }
}

TEST(MarkdownTables, TheTableObjectTakesItsColumnsAndTheWidthItIsGiven)
{
    QTextDocument document;
    renderSettled(MarkdownRenderer(), document,
        QStringLiteral(
            "| a | b |\n|---|---|\n| short | a cell with a sentence long enough to wrap in a narrow column |\n"));
    document.setTextWidth(1000);
    const qreal wide = document.size().height();
    document.setTextWidth(200);
    EXPECT_GT(document.size().height(), wide); // the long cell wraps
    // A selection over the table copies its text.
    QTextCursor cursor(&document);
    // A new cursor stands at position 0 and the anchor stays there, so this selects the whole
    // document. The table is still wrapped at 200, yet the checked part of the copy has a newline
    // only between its cells.
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    EXPECT_TRUE(markdownSelectionText(cursor).contains(QStringLiteral("short\na cell with")));
}

TEST_F(MarkdownDocumentTest, TaskItemsAreCheckedAndUncheckedListItems)
{
    QList<std::pair<QString, QTextBlockFormat::MarkerType>> items;
    for (QTextBlock block = document().begin(); block.isValid(); block = block.next()) {
        // textList() is null for blocks outside a list. A list item without a checkbox would be
        // collected too, with NoMarker, and fail the comparison.
        if (block.textList()) {
            items.append({ block.text(), block.blockFormat().marker() });
        }
    }
    const QList<std::pair<QString, QTextBlockFormat::MarkerType>> expected {
        { QStringLiteral("learn the new words"), QTextBlockFormat::MarkerType::Checked },
        { QStringLiteral("read chapter two"), QTextBlockFormat::MarkerType::Unchecked },
    };
    EXPECT_EQ(items, expected);
}

TEST_F(MarkdownDocumentTest, CodeBlocksAreFramesColouredByTheirLanguage)
{
    const QList<QTextFrame*> code = framesOfKind(MarkdownBlockKind::Code);
    ASSERT_EQ(code.size(), 3);
    EXPECT_EQ(code[0]->frameFormat().stringProperty(kMarkdownCodeLanguageProperty), QStringLiteral("cpp"));
    EXPECT_EQ(frameText(code[1]), QStringLiteral("def mean(values):\n    return sum(values) / len(values)"));
    const QColor keyword = QColor::fromRgba(MarkdownColors::kSyntaxKeyword);
    const QColor type = QColor::fromRgba(MarkdownColors::kSyntaxType);
    EXPECT_EQ(colorOfWord(code[0], QStringLiteral("int")), type);
    EXPECT_EQ(colorOfWord(code[0], QStringLiteral("return")), keyword);
    EXPECT_EQ(colorOfWord(code[0], QStringLiteral("// sum")), QColor::fromRgba(MarkdownColors::kSyntaxComment));
    EXPECT_EQ(colorOfWord(code[1], QStringLiteral("def")), keyword);
    EXPECT_EQ(colorOfWord(code[2], QStringLiteral("const")), keyword);
    EXPECT_EQ(colorOfWord(code[2], QStringLiteral("0")), QColor::fromRgba(MarkdownColors::kSyntaxNumber));
}

TEST_F(MarkdownDocumentTest, FormulasArePicturesOnTheBaselineThatCopyAsTheirSource)
{
    QList<QTextCharFormat> formulas;
    QTextBlock displayBlock;
    forEachFragment(document(), [&](const QTextFragment& fragment) {
        const QTextCharFormat format = fragment.charFormat();
        if (format.objectType() == MarkdownMathObject::kObjectType) {
            formulas.append(format);
            if (format.stringProperty(kMarkdownSourceProperty).startsWith(QStringLiteral("$$"))) {
                displayBlock = document().findBlock(fragment.position());
            }
        }
    });
    ASSERT_EQ(formulas.size(), 2);
    EXPECT_EQ(formulas[0].stringProperty(kMarkdownSourceProperty), QStringLiteral("$x^2$"));
    EXPECT_EQ(formulas[0].verticalAlignment(), QTextCharFormat::AlignMiddle);
    // The bounds scale with the text: at a 16 px font, for example, they would be 9.6 and 40 px.
    // doubleProperty gives 0 for a property that is not set, so a formula without a size fails the
    // lower bounds.
    const qreal fontPixels = MarkdownStyle::standard().font.pixelSize();
    const auto width = [](const QTextCharFormat& f) { return f.doubleProperty(QTextFormat::ImageWidth); };
    const auto height = [](const QTextCharFormat& f) { return f.doubleProperty(QTextFormat::ImageHeight); };
    // x² is about an em wide and a bit more than an em high (with its padding for the baseline).
    EXPECT_GT(width(formulas[0]), fontPixels * 0.6);
    EXPECT_LT(width(formulas[0]), fontPixels * 2.5);
    EXPECT_GT(height(formulas[0]), fontPixels * 0.6);
    EXPECT_LT(height(formulas[0]), fontPixels * 2.5);
    // A fraction is taller than the inline formula and stands centred in its own block.
    EXPECT_GT(height(formulas[1]), height(formulas[0]));
    // The object character alone means nothing else shares the block. Without a display formula
    // the block would be invalid, its text empty, and this would fail.
    EXPECT_EQ(displayBlock.text(), QString(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(displayBlock.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST_F(MarkdownDocumentTest, RawHtmlIsShownAsText)
{
    // Tags taken as HTML would be missing from the text, so finding them verbatim shows that they
    // were not interpreted.
    const QString text = document().toRawText();
    EXPECT_TRUE(text.contains(QStringLiteral("Raw HTML stays text: <b>bold</b> and <script>alert(1)</script>.")));
}

TEST_F(MarkdownDocumentTest, OnlyWebAndMailLinksAreActive)
{
    QHash<QString, QString> anchors;
    forEachFragment(document(), [&](const QTextFragment& fragment) {
        if (fragment.charFormat().isAnchor()) {
            anchors.insert(fragment.text(), fragment.charFormat().anchorHref());
        }
    });
    // The hash is compared whole, so an anchor on any other label fails: this is what shows that
    // the script, file, ftp and relative links are inactive.
    const QHash<QString, QString> expected {
        { QStringLiteral("web"), QStringLiteral("https://example.com/page") },
        { QStringLiteral("plain http"), QStringLiteral("http://example.org") },
        { QStringLiteral("mail"), QStringLiteral("mailto:someone@example.com") },
    };
    EXPECT_EQ(anchors, expected);
    // The others keep their label as plain text.
    const QString text = document().toRawText();
    for (const char* label : { "script", "file", "ftp", "relative" }) {
        EXPECT_TRUE(text.contains(QString::fromLatin1(label))) << label;
    }
}

TEST_F(MarkdownDocumentTest, ASelectionCopiesAsPlainTextWithFormulasAsTeX)
{
    // QTextCursor takes a non-const document; this one only selects and never edits, so the shared
    // document stays as it was.
    QTextCursor cursor(const_cast<QTextDocument*>(&document()));
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QString copied = markdownSelectionText(cursor);
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Reading notes\nWords and levels\n")));
    EXPECT_TRUE(copied.contains(QStringLiteral("Inline math $x^2$ sits on the line")));
    EXPECT_TRUE(copied.contains(QStringLiteral("$$\\frac{a}{b} = c$$"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("abide\n遵守\nB2")));
    // Each object stands in the text as one replacement character, so one left over would mean an
    // object that was not swapped for its source.
    EXPECT_FALSE(copied.contains(QChar::ObjectReplacementCharacter)) << copied.toStdString();
}

} // namespace
