// A long note in the preview is built a slice at a time: its first screens at once, the rest
// between events, the finished document the one a whole build gives, and what the preview does
// (locating a word, copying, the cards' and pictures' controls, the paragraph under the pointer, the
// font size, the place kept while formulas' answers arrive) works while later slices come.
#include "notes/note_preview_fixture.h"

#include "features/notes/presentation/widgets/note_preview_builder.h"
#include "shared/markdown/markdown_live_updates.h"
#include "shared/markdown/markdown_renderer.h"
#include "shared/markdown/markdown_text.h"
#include "shared/markdown/math/math_typesetter.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// About 160 KB with every kind of piece: headings, paragraphs, lists, quotes, code, tables, cards
// and image lines; formulas only when asked (their answers change the document as they come).
QString longNote(bool formulas)
{
    QString text = QStringLiteral("# A long note\n\n");
    for (int section = 1; text.size() < 160 * 1024; ++section) {
        text += QStringLiteral("## Section %1\n\nParagraph %1 walks along the *quiet* river and thinks about **words** "
                               "and their `sound`, and about [a book](https://example.com/%1).\n\n")
                    .arg(section)
                    .repeated(3);
        text += QStringLiteral("- one item\n- another item with more words in it\n\n> A quote of section %1.\n\n")
                    .arg(section);
        text += QStringLiteral("```js\nvar a%1 = function (b) { return b * 2; };\n```\n\n").arg(section);
        if (section % 3 == 0) {
            text += QStringLiteral("| word | meaning |\n|---|---|\n| w%1 | m%1 |\n\n").arg(section);
        }
        if (section % 5 == 0) {
            text += QStringLiteral(":::card translation\nThe card of section %1.\n:::\n\n").arg(section);
        }
        if (section % 7 == 0) {
            text += QStringLiteral("![picture %1](p.png)\n\n").arg(section);
        }
        if (formulas) {
            text += QStringLiteral("So $x_{%1}^2$ grows.\n\n").arg(section);
        }
    }
    return text + QStringLiteral("The very end.\n");
}

class NotePreviewBuildTest : public NotePreviewTest {
protected:
    NotePreviewBuildTest()
    {
        fixture.writeAttachmentFile(QStringLiteral("long"), QStringLiteral("p.png"), pngBytes(80, 40));
    }

    // `text` built whole into `whole` as the view shows it now.
    void buildWhole(QTextDocument& whole, const QString& text) const
    {
        NotePreviewSlices::Input input;
        input.text = text;
        input.fontSize = view->fontSize();
        input.devicePixelRatio = view->devicePixelRatioF();
        NotePreviewBuilder(view->images()).build(whole, input);
    }
};

TEST_F(NotePreviewBuildTest, TheFirstScreensShowAtOnceAndTheWholeNoteFollowsAsOneBuildGivesIt)
{
    const QString text = longNote(false);
    QSignalSpy builds(view.get(), &NotePreviewView::rebuilt);
    view->setNote(QStringLiteral("long"), text);
    // The first screens come with the open, before any later slice.
    ASSERT_TRUE(waitUntil([this] { return view->build().pieces > 0; }));
    ASSERT_TRUE(view->builder()->isBuilding());
    EXPECT_LT(view->build().complete, view->build().pieces / 4);
    EXPECT_GT(view->document()->documentLayout()->documentSize().height(), view->viewport()->height());
    waitBuilt();
    EXPECT_EQ(builds.size(), 1);
    EXPECT_EQ(view->build().complete, view->build().pieces);

    QTextDocument whole;
    buildWhole(whole, text);
    EXPECT_EQ(view->document()->toHtml(), whole.toHtml());
}

TEST_F(NotePreviewBuildTest, ASelectionAcrossSlicesCopiesFormulasAsTexAndPicturesAsText)
{
    const QString text = QStringLiteral("Start $a^2$ and ![a drawing](p.png) here.\n\n") + longNote(true);
    QSignalSpy slices(view->builder(), &MarkdownSliceBuilder::built);
    view->setNote(QStringLiteral("long"), text);
    ASSERT_TRUE(waitUntil([&] { return slices.size() >= 3; }));
    // From the first words to the text of a later slice; the formulas' answers may come meanwhile,
    // so the ends are found by their words.
    QTextCursor from = view->document()->find(QStringLiteral("Start"));
    const QTextCursor to = view->document()->find(QStringLiteral("Section 3"));
    ASSERT_FALSE(from.isNull());
    ASSERT_FALSE(to.isNull());
    from.setPosition(from.selectionStart());
    from.setPosition(to.selectionEnd(), QTextCursor::KeepAnchor);
    view->setTextCursor(from);
    view->copy();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Start $a^2$ and a drawing here."))) << copied.left(60).toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("$x_{1}^2$")));
    EXPECT_TRUE(copied.endsWith(QStringLiteral("Section 3")));

    // Everything selected builds the rest first, and copies as a whole build does.
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(view->builder()->isBuilding());
    view->copy();
    QTextDocument whole;
    NotePreviewSlices::Input input;
    input.text = text;
    input.fontSize = view->fontSize();
    NotePreviewBuilder(view->images()).build(whole, input);
    QTextCursor all(&whole);
    all.select(QTextCursor::Document);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), markdownSelectionText(all));
}

TEST_F(NotePreviewBuildTest, TheWordToLocateIsScrolledToOnceItsSliceIsBuilt)
{
    const QString text = longNote(false) + QStringLiteral("\nA zebra at the end.\n");
    QSignalSpy scrolled(view.get(), &NotePreviewView::targetScrolled);
    view->setNote(QStringLiteral("long"), text, QStringLiteral("zebra"), true);
    ASSERT_TRUE(waitUntil([this] { return view->build().pieces > 0; }));
    ASSERT_GE(view->build().targetPlacement, 0);
    EXPECT_GE(view->build().targetPlacement, view->build().complete) << "the word is in a later slice";
    ASSERT_TRUE(scrolled.wait(30000));
    const double expected = view->placementTop(view->build().targetPlacement) - view->viewport()->height() / 4.0;
    EXPECT_NEAR(
        view->verticalScrollBar()->value(), std::min<double>(expected, view->verticalScrollBar()->maximum()), 1.0);
    // The piece carries the emphasis.
    QTextCursor found = view->document()->find(QStringLiteral("zebra"));
    ASSERT_FALSE(found.isNull());
    EXPECT_GE(found.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(NotePreviewBuildTest, ALaterSlicesCardsPicturesAndParagraphsAnswerThePointer)
{
    const QString text = longNote(false);
    view->setNote(QStringLiteral("long"), text);
    waitBuilt();
    // The last card and the last picture: built by later slices.
    int card = -1;
    int picture = -1;
    for (int i = 0; i < int(view->build().placements.size()); ++i) {
        const NotePreviewPlacement& placement = view->build().placements[size_t(i)];
        card = placement.frame ? i : card;
        picture = placement.piece.kind == NotePreviewPiece::Kind::Image ? i : picture;
    }
    ASSERT_GT(card, view->build().pieces / 2);
    ASSERT_GT(picture, view->build().pieces / 2);
    const auto click = [&](QRectF contentRect) {
        view->verticalScrollBar()->setValue(int(contentRect.top()) - 40);
        const QPoint point = (contentRect.center() - QPointF(0, view->verticalScrollBar()->value())).toPoint();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
        return point;
    };
    QSignalSpy closes(view.get(), &NotePreviewView::cardCloseRequested);
    click(view->cardCloseRect(card));
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes.first().first().toInt(), view->build().placements[size_t(card)].piece.cardIndex);

    QSignalSpy deletes(view.get(), &NotePreviewView::imageDeleteRequested);
    const QRectF image = view->imageObjectRect(picture);
    ASSERT_FALSE(image.isEmpty());
    click(QRectF(image.right() - 8 - 26, image.top() + 8, 26, 28));
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes.first().first().value<NoteImageBlock>().src, QStringLiteral("p.png"));

    // The paragraph under the pointer far down the note.
    const QTextCursor end = view->document()->find(QStringLiteral("The very end."));
    ASSERT_FALSE(end.isNull());
    const QRectF rect = view->document()->documentLayout()->blockBoundingRect(end.block());
    QSignalSpy pressed(view.get(), &NotePreviewView::paragraphPressed);
    click(rect);
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed.first().at(1).toString(), QStringLiteral("The very end."));
}

TEST_F(NotePreviewBuildTest, AFontSizeMidwayBuildsOnceFromTheStartWhereTheViewStood)
{
    view->setNote(QStringLiteral("long"), longNote(false));
    ASSERT_TRUE(waitUntil([this] { return view->build().pieces > 0; }));
    view->verticalScrollBar()->setValue(3000);
    ASSERT_EQ(view->verticalScrollBar()->value(), 3000);
    QSignalSpy builds(view.get(), &NotePreviewView::rebuilt);
    view->setFontSize(20);
    ASSERT_TRUE(waitUntil([this] { return view->build().pieces > 0; }));
    // What lies above the place the view stood is built with the first screens.
    EXPECT_EQ(view->verticalScrollBar()->value(), 3000);
    waitBuilt();
    EXPECT_EQ(builds.size(), 1);
    EXPECT_EQ(view->document()->defaultFont().pixelSize(), 20);
}

// A rebuild clears the document while the view stands down the text: the scroll the clear causes
// takes the reading place then, and each build after it goes into a sound document.
TEST_F(NotePreviewBuildTest, FontSizesChangedWhileScrolledDownRebuildCleanly)
{
    const QString text = longNote(false);
    view->setNote(QStringLiteral("long"), text);
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(waitUntil([this] { return view->build().pieces > 0; }));
        view->verticalScrollBar()->setValue(3000);
        view->setFontSize(round % 2 == 0 ? 20 : 16);
    }
    waitBuilt();
    QTextDocument whole;
    buildWhole(whole, text);
    EXPECT_EQ(view->document()->toPlainText(), whole.toPlainText());
}

// The line at the top of the view stays there while the formulas' answers arrive above it (they
// are answered here, with pictures taller than their sources).
TEST_F(NotePreviewBuildTest, TheFirstLineInViewStaysWhileFormulasAnswersArriveAboveIt)
{
    QString text;
    for (int i = 0; i < 100; ++i) {
        text += QStringLiteral("Line %1 of the note.\n\n$$\\frac{%1}{n + %1}$$\n\n").arg(i);
    }
    view->setNote(QStringLiteral("formulas"), text);
    waitBuilt();
    MarkdownLiveUpdates* updates = MarkdownLiveUpdates::of(view->document());
    const QStringList keys = updates->awaitedKeys();
    ASSERT_GT(keys.size(), 50);
    const QTextCursor line = view->document()->find(QStringLiteral("Line 44 of"));
    ASSERT_FALSE(line.isNull());
    const int top = int(view->document()->documentLayout()->blockBoundingRect(line.block()).top());
    view->verticalScrollBar()->setValue(top);
    ASSERT_EQ(view->verticalScrollBar()->value(), top);
    const auto firstLine = [this] {
        const int position = view->document()->documentLayout()->hitTest(
            QPointF(40, view->verticalScrollBar()->value() + 2), Qt::FuzzyHit);
        return view->document()->findBlock(position).text();
    };
    ASSERT_EQ(firstLine(), QStringLiteral("Line 44 of the note."));

    QImage image(40, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const MathPicture picture { .image = image, .baseline = 30, .error = {}, .asSource = false };
    for (const QString& key : keys) {
        emit MathTypesetter::instance().mathReady(key, picture);
    }
    ASSERT_TRUE(waitUntil([&] { return !markdownDocumentPending(*view->document()); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(firstLine(), QStringLiteral("Line 44 of the note."));
    const QTextCursor after = view->document()->find(QStringLiteral("Line 44 of"));
    EXPECT_NEAR(view->document()->documentLayout()->blockBoundingRect(after.block()).top(),
        view->verticalScrollBar()->value(), 2);
}

TEST_F(NotePreviewBuildTest, ALongTableOpenedAgainMidwayCopiesAsOneBuildGivesIt)
{
    QString text = QStringLiteral("| word | meaning | example |\n|---|---|---|\n");
    for (int i = 0; text.size() < 96 * 1024; ++i) {
        text += QStringLiteral("| word%1 | a meaning of it | an example of row %1 |\n").arg(i);
    }
    text += QStringLiteral("\nThe very end.\n");
    // Opened again while its slices come, then whole: each build starts from a clean document.
    for (int open = 0; open < 2; ++open) {
        QSignalSpy slices(view->builder(), &MarkdownSliceBuilder::built);
        view->setNote(QStringLiteral("table"), text);
        ASSERT_TRUE(waitUntil([&] { return slices.size() >= 1; }));
    }
    waitBuilt();
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    view->copy();
    QTextDocument whole;
    NotePreviewSlices::Input input;
    input.text = text;
    input.fontSize = view->fontSize();
    NotePreviewBuilder(view->images()).build(whole, input);
    QTextCursor all(&whole);
    all.select(QTextCursor::Document);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), markdownSelectionText(all));
    view->grab();
}

} // namespace
