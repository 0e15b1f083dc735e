// The note preview: pieces in one document, cards and image cards, the word to locate, selection
// and copy across cards, image sources (storage-root rule, uploads, attachments), and the sheets.
#include "notes/note_preview_fixture.h"

#include "core/config/config_providers.h"
#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "features/notes/data/note_image_loader.h"
#include "features/notes/presentation/widgets/note_image_cropper_sheet.h"
#include "features/notes/presentation/widgets/note_image_editor_sheet.h"
#include "features/notes/presentation/widgets/note_image_object.h"
#include "features/notes/presentation/widgets/note_image_viewer.h"
#include "features/notes/presentation/widgets/note_preview_images.h"
#include "features/notes/presentation/widgets/note_preview_view.h"
#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_live_updates.h"
#include "shared/markdown/markdown_long_text.h"
#include "shared/markdown/markdown_renderer.h"
#include "shared/markdown/markdown_text.h"
#include "support/app_harness.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The note splits into five placements in source order: title with intro, translation card, blank
// line, vocabulary card, closing text. The blank line keeps its own placement although it shows
// nothing, so the indices below follow the source and not what is visible.
TEST_F(NotePreviewTest, AdjacentCardsAndBlankTextBetween)
{
    show(QStringLiteral("n1"),
        QStringLiteral("# Title\n\nIntro text.\n:::card translation\nHallo **Welt**\n:::\n\n:::card vocabulary\n"
                       "> take off / put on\n\n- **take** — 拿\n:::\nAfter."));
    const NotePreviewBuild& build = view->build();
    ASSERT_EQ(build.placements.size(), 5u);
    EXPECT_EQ(build.placements[0].piece.kind, NotePreviewPiece::Kind::Segment);
    EXPECT_TRUE(build.placements[0].shown);
    ASSERT_NE(build.placements[1].frame, nullptr);
    EXPECT_FALSE(build.placements[2].shown); // the blank line between the cards shows nothing
    ASSERT_NE(build.placements[3].frame, nullptr);
    EXPECT_TRUE(build.placements[4].shown);

    // Cards are frames in the one document, with their title and body as text.
    const auto frameText = [&](QTextFrame* frame) {
        // The frame's first and last positions lie inside it, so the selection takes in the card's
        // title and body but none of the text around the card. Setting the first position without
        // KeepAnchor fixes the anchor; the second call then extends from it.
        QTextCursor cursor(view->document());
        cursor.setPosition(frame->firstPosition());
        cursor.setPosition(frame->lastPosition(), QTextCursor::KeepAnchor);
        return markdownSelectionText(cursor);
    };
    // The title comes from the card's kind and is not in the note's source. The body must come
    // back without its marks, so `**Welt**` reads as "Welt".
    EXPECT_TRUE(frameText(build.placements[1].frame).startsWith(QStringLiteral("AI 翻译\nHallo Welt")));
    const QString vocabulary = frameText(build.placements[3].frame);
    EXPECT_TRUE(vocabulary.contains(QStringLiteral("词库识别\ntake off / put on"))) << vocabulary.toStdString();
    EXPECT_TRUE(vocabulary.contains(QStringLiteral("take — 拿")));
    // The cards stand one below the other, the vocabulary card below the translation card.
    EXPECT_LT(view->placementTop(1), view->placementTop(3));
}

TEST_F(NotePreviewTest, ImageLineInsideACardIsDrawnByTheCard)
{
    // The file has to exist before show(), because the preview asks for its pictures while show()
    // runs and show() returns only once they have settled.
    fixture.writeAttachmentFile(QStringLiteral("n2"), QStringLiteral("in.png"), pngBytes(40, 20));
    show(QStringLiteral("n2"), QStringLiteral(":::card analysis\n![inside](in.png)\n:::\n![outside](in.png)"));
    const NotePreviewBuild& build = view->build();
    // Placement 0 is the card with its inner picture, 1 the line break and 2 the outer image. The
    // inner image line gets no placement of its own, since it belongs to the card's markdown.
    ASSERT_EQ(build.placements.size(), 3u);
    EXPECT_EQ(build.placements[0].piece.kind, NotePreviewPiece::Kind::Card);
    EXPECT_FALSE(build.placements[1].shown); // the line break after the card
    EXPECT_EQ(build.placements[2].piece.kind, NotePreviewPiece::Kind::Image);
    // The card's markdown holds a plain picture object; the image line outside is an image card.
    int inlinePictures = 0;
    int imageCards = 0;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Both sorts of picture are text objects of the same type, so the object type alone
            // can't tell them apart. The card property does: it is set on the image card and
            // absent on the picture inside the card.
            if (format.objectType() == NoteImageObject::kObjectType) {
                (format.boolProperty(kNoteImageCardProperty) ? imageCards : inlinePictures) += 1;
            }
        }
    }
    EXPECT_EQ(inlinePictures, 1);
    EXPECT_EQ(imageCards, 1);
    EXPECT_TRUE(pictureOf(QStringLiteral("in.png")).image.size() == QSize(40, 20));
    // The picture is 20 pixels high and an image card adds a header and padding around it, so a
    // rectangle of 20 or less would mean that only the picture was measured.
    EXPECT_GT(view->imageObjectRect(2).height(), 20);
}

TEST_F(NotePreviewTest, WordToLocateMarksTheFirstPieceAndScrollsToIt)
{
    QString text = QStringLiteral("Start.\n\n![an apple tree](a.png)\n\n");
    // Sixty paragraphs make the document far taller than the 400 pixel view, so with the scroll
    // bar at its maximum the image near the top is out of sight.
    for (int i = 0; i < 60; ++i) {
        text += QStringLiteral("Filler paragraph %1.\n\n").arg(i);
    }
    text += QStringLiteral("An apple a day.\n");
    show(QStringLiteral("n3"), text);
    // Scroll away first, so the scroll has somewhere to go.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QSignalSpy scrolled(view.get(), &NotePreviewView::targetScrolled);
    // The word is passed with spaces around it and target() must give it back trimmed; otherwise
    // "(an) apple (tree)" would match only where both spaces stand.
    view->setWordToLocate(QStringLiteral(" apple "));
    EXPECT_EQ(view->target(), QStringLiteral("apple"));
    ASSERT_EQ(view->build().targetPlacement, 1); // the image's alt text comes first
    // wait() counts only signals that arrive while it runs, so the scroll has to come from the
    // event loop after setWordToLocate() has returned. A scroll reported inside that call would
    // make this time out.
    ASSERT_TRUE(scrolled.wait(20000));
    // The target's top should rest a quarter of the way down: in a viewport 400 pixels high, 100
    // pixels below its upper edge. A target at 40 would give -60, which the scroll bar can't take,
    // hence the floor of 0. The tolerance of 1 covers its whole-number value.
    const double expected = view->placementTop(1) - view->viewport()->height() / 4.0;
    EXPECT_NEAR(view->verticalScrollBar()->value(), std::max(0.0, expected), 1.0);

    // Every occurrence in the text is bold; a later rebuild attaches the target to no piece.
    bool bold = false;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A fragment is a run of one format, so "apple" is a fragment by itself only if its
            // format differs from the words beside it. Were the word not marked, "An apple a day."
            // would be one run, nothing would match and `bold` would stay false.
            if (it.fragment().text() == QStringLiteral("apple")) {
                bold = it.fragment().charFormat().fontWeight() >= QFont::Bold;
            }
        }
    }
    EXPECT_TRUE(bold);
    view->setNote(QStringLiteral("n3"), text + QStringLiteral("more"));
    EXPECT_EQ(view->build().targetPlacement, -1);

    // A word the note does not hold sets no target.
    view->setWordToLocate(QStringLiteral("banana"));
    EXPECT_TRUE(view->target().isEmpty());
    EXPECT_EQ(view->build().targetPlacement, -1);
}

TEST_F(NotePreviewTest, SelectionAcrossACardCopiesPlainText)
{
    show(QStringLiteral("n4"),
        QStringLiteral("Before the card.\n:::card translation\nInside **bold** and $x^2$.\n:::\nAfter the card."));
    QTextCursor cursor(view->document());
    cursor.setPosition(0);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    // The formula is a single object character in the document, so this text has to be put
    // together from the formula's source to read `$x^2$`, while the bold marks are dropped.
    const QString selected = view->selectedPlainText();
    EXPECT_TRUE(selected.startsWith(QStringLiteral("Before the card.\n"))) << selected.toStdString();
    EXPECT_TRUE(selected.contains(QStringLiteral("Inside bold and $x^2$.")));
    EXPECT_TRUE(selected.trimmed().endsWith(QStringLiteral("After the card.")));
    view->copy();
    // Qt's own selected text separates paragraphs with U+2029 and holds U+FFFC for objects.
    // Comparing with selectedPlainText() proves that copy() goes through the view's conversion and
    // does not hand those characters to the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
}

TEST_F(NotePreviewTest, FormulasWithLongRunsAreShownWholeInAParagraphAndACard)
{
    // A formula's placeholder took shown breaks, and its picture then left the rest of its source
    // beside it in grey ("bbbb…$$"), which a copy took too.
    const QString letters = QString(300, QLatin1Char('b'));
    // The letter b and the digit 7 occur nowhere else in the note or in the card's title, so
    // finding either one in the shown text means that formula source has leaked out beside a
    // picture.
    const QString digits = QString(400, QLatin1Char('7'));
    const QString text = QStringLiteral("One $") + letters + QStringLiteral("$ and $") + digits
        + QStringLiteral("$ end.\n\n$$") + letters + QStringLiteral("$$\n:::card translation\nIn $") + digits
        + QStringLiteral("$ a card.\n:::\n");
    show(QStringLiteral("n-long-formulas"), text);
    QSignalSpy updated(MarkdownLiveUpdates::of(view->document()), &MarkdownLiveUpdates::updated);
    // Formulas may arrive in several updates, so the document is asked again after each one. The
    // wait is entered only while something is pending; waiting with nothing left to come would run
    // into the timeout.
    while (markdownDocumentPending(*view->document())) {
        ASSERT_TRUE(updated.wait(60000)) << "formulas never arrived";
    }
    QString shown;
    int pictures = 0;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const bool picture = it.fragment().charFormat().objectType() != QTextFormat::NoObject
                && it.fragment().charFormat().hasProperty(kMarkdownMathBaselineProperty);
            // Neighbouring objects with equal formats merge into one fragment, so the length is
            // added, one character for each picture, and not 1 for each fragment.
            pictures += picture ? it.fragment().length() : 0;
            shown += picture ? QString() : it.fragment().text();
        }
    }
    // Two formulas in the first paragraph, the display formula and the one in the card make four.
    // More would mean that a long run was broken into several objects.
    EXPECT_EQ(pictures, 4);
    EXPECT_FALSE(shown.contains(QLatin1Char('b')) || shown.contains(QLatin1Char('7'))) << shown.toStdString();
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    const QString selected = view->selectedPlainText();
    // The copy must hold the source unbroken: any break put in for display inside the 300 letters
    // or 400 digits would make this search fail.
    EXPECT_TRUE(selected.contains(
        QStringLiteral("One $") + letters + QStringLiteral("$ and $") + digits + QStringLiteral("$ end.")))
        << selected.toStdString();
    EXPECT_TRUE(selected.contains(QStringLiteral("In $") + digits + QStringLiteral("$ a card.")));
}

TEST_F(NotePreviewTest, PressOnAParagraphReportsItAndTapsReleaseNothing)
{
    show(QStringLiteral("n10"), QStringLiteral("First paragraph here.\n\nSecond **one** with $x$.\n"));
    // Both paragraphs belong to the one text segment, placement 0, so the second is reached as the
    // block after the segment's first.
    const QTextBlock second = view->document()->findBlock(view->build().placements[0].position).next();
    const QRectF rect = view->document()->documentLayout()->blockBoundingRect(second);
    QSignalSpy pressed(view.get(), &NotePreviewView::paragraphPressed);
    QSignalSpy tapped(view.get(), &NotePreviewView::tapped);
    // Layout rectangles are in document coordinates and mouse events in viewport coordinates;
    // taking off the scroll value turns one into the other.
    QTest::mouseClick(
        view->viewport(), Qt::LeftButton, {}, rect.center().toPoint() - QPoint(0, view->verticalScrollBar()->value()));
    ASSERT_EQ(pressed.size(), 1);
    // Argument 0 is the paragraph's rectangle in document coordinates and argument 1 its text, as
    // a copy would give it: bold marks gone, formula as source.
    EXPECT_EQ(pressed.first().at(1).toString(), QStringLiteral("Second one with $x$."));
    EXPECT_EQ(pressed.first().at(0).toRectF(), rect);
    EXPECT_EQ(tapped.size(), 1);
    // Below every paragraph: no paragraph.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->viewport()->height() - 2));
    // A press that hits no paragraph is still reported, with empty text, so a listener can tell it
    // from no press at all. last() is used because the spy already holds the first click.
    EXPECT_TRUE(pressed.last().at(1).toString().isEmpty());
    view->setParagraphHighlight(rect);
    EXPECT_EQ(view->paragraphHighlight(), rect);
    QSignalSpy doubled(view.get(), &NotePreviewView::doubleTapped);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center().toPoint());
    EXPECT_EQ(doubled.size(), 1);
}

TEST_F(NotePreviewTest, PressOnALongParagraphReportsAllOfIt)
{
    // A long paragraph goes on in blocks of their own; a press on any of them is on the paragraph.
    struct LongCase {
        const char* name;
        QString paragraph;
    };
    // Each repeated string is 16 units long, so the paragraph comes to about 3.2 times the longest
    // block: a limit of 1000 would give 200 repeats, or 3200 units. The two cases differ in
    // whether there are spaces to break at.
    const LongCase cases[] = {
        { "words", QStringLiteral("the quiet river ").repeated(int(kMarkdownLongestBlock) / 5).trimmed() },
        { "a run without a break", QStringLiteral("0123456789abcdef").repeated(int(kMarkdownLongestBlock) / 5) },
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        show(QStringLiteral("n11"), QStringLiteral("Before.\n\n") + c.paragraph + QStringLiteral("\n\nAfter.\n"));
        QTextBlock first;
        QTextBlock last;
        QTextBlock middle;
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
            if (!block.blockFormat().boolProperty(kMarkdownContinuedBlockProperty)) {
                continue;
            }
            // Only the follow-on blocks carry the continued property. The paragraph's opening
            // block has none, so it is found as the one before the first continued block.
            first = first.isValid() ? first : block.previous();
            middle = middle.isValid() ? middle : block;
            last = block;
        }
        // Two different continued blocks plus the opening one make three, so the block pressed
        // below has a part of the paragraph before it and another after it.
        ASSERT_TRUE(last.isValid() && last != middle) << "a paragraph in three blocks at least";
        QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
        const QRectF pressed = layout->blockBoundingRect(middle);
        // The scroll bar may stop short of the value asked for, so the click below reads back its
        // real value instead of reusing this one.
        view->verticalScrollBar()->setValue(int(pressed.top()));
        QSignalSpy spy(view.get(), &NotePreviewView::paragraphPressed);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
            pressed.center().toPoint() - QPoint(0, view->verticalScrollBar()->value()));
        ASSERT_EQ(spy.size(), 1);
        // EXPECT_TRUE with its own message prints the two lengths on failure, where EXPECT_EQ
        // would print thousands of characters.
        EXPECT_TRUE(spy.first().at(1).toString() == c.paragraph)
            << spy.first().at(1).toString().size() << " units of " << c.paragraph.size();
        const QRectF rect = spy.first().at(0).toRectF();
        // The reported rectangle must span the whole paragraph, from the top of its opening block
        // to the bottom of its last, though only one block was pressed.
        EXPECT_EQ(rect.top(), layout->blockBoundingRect(first).top());
        EXPECT_EQ(rect.bottom(), layout->blockBoundingRect(last).bottom());
    }
}

TEST_F(NotePreviewTest, CardCloseAndImageButtonsReportTheirPiece)
{
    fixture.writeAttachmentFile(QStringLiteral("n5"), QStringLiteral("p.png"), pngBytes(300, 150));
    show(QStringLiteral("n5"),
        QStringLiteral("Intro\n:::card a\nx\n:::\n:::card b\ny\n:::\n![pic](p.png \"shape=rounded;w=0.5\")\n"));
    const NotePreviewBuild& build = view->build();
    // Intro, the two cards (the second takes the line break before it), a line break, the image, a
    // line break.
    ASSERT_EQ(build.placements.size(), 6u);
    QSignalSpy closes(view.get(), &NotePreviewView::cardCloseRequested);
    // Takes a rectangle in document coordinates and reads the scroll value at the time of the
    // click, so it stays right after the view is scrolled further down.
    const auto click = [&](QRectF contentRect) {
        const QPoint point = (contentRect.center() - QPointF(0, view->verticalScrollBar()->value())).toPoint();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    };
    click(view->cardCloseRect(2));
    ASSERT_EQ(closes.size(), 1);
    // The rectangle is looked up by placement, the signal counts cards alone from zero: the card
    // at placement 2 is the second card and is reported as 1.
    EXPECT_EQ(closes.first().first().toInt(), 1);

    QSignalSpy edits(view.get(), &NotePreviewView::imageEditRequested);
    QSignalSpy deletes(view.get(), &NotePreviewView::imageDeleteRequested);
    const QRectF card = view->imageObjectRect(4);
    ASSERT_FALSE(card.isEmpty());
    view->verticalScrollBar()->setValue(int(card.top()));
    // The delete button is the last of the header's three; a tap on the picture edits the style.
    click(QRectF(card.right() - 8 - 26, card.top() + 8, 26, 28));
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes.first().first().value<NoteImageBlock>().src, QStringLiteral("p.png"));
    // A 4 by 4 spot 30 pixels above the card's lower edge, which is clear of the 8 pixel padding
    // and below the header, so the tap lands on the picture.
    click(QRectF(card.center().x() - 2, card.bottom() - 30, 4, 4));
    EXPECT_EQ(edits.size(), 1);

    // "查看大图" opens the whole picture over the window; a click closes it.
    click(QRectF(card.right() - 8 - 3 * 26 - 4, card.top() + 8, 26, 28));
    auto* viewer = view->window()->findChild<NoteImageViewer*>();
    ASSERT_NE(viewer, nullptr);
    // The QPointer turns null when the viewer is destroyed, so the check below never has to touch
    // the raw pointer.
    QPointer<NoteImageViewer> open = viewer;
    QTest::mouseClick(viewer, Qt::LeftButton, {}, viewer->rect().center());
    // An object released with deleteLater() is destroyed only when its deferred delete event is
    // delivered, and a plain processEvents() here would not deliver it. Sending that event type
    // explicitly makes the check independent of a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull());
}

TEST_F(NotePreviewTest, ImageCardHeaderButtonsNameTheirActions)
{
    fixture.writeAttachmentFile(QStringLiteral("n6"), QStringLiteral("p.png"), pngBytes(300, 150));
    show(QStringLiteral("n6"), QStringLiteral("![pic](p.png)\n"));
    int image = -1;
    for (int i = 0; i < int(view->build().placements.size()); ++i) {
        if (!view->imageObjectRect(i).isEmpty()) {
            image = i;
        }
    }
    ASSERT_GE(image, 0);
    const QRectF card = view->imageObjectRect(image);
    const auto viewportPoint
        = [&](QPointF content) { return (content - QPointF(0, view->verticalScrollBar()->value())).toPoint(); };
    // Across the header, left to right: the three buttons in order, each named once.
    QStringList seen;
    // Walks one pixel at a time along the middle of the 28 pixel high header. Equal neighbours
    // collapse into one entry and gaps add nothing, but a name that came back after another would
    // be listed twice and fail the comparison.
    for (double x = card.left(); x < card.right(); x += 1) {
        const QString tip = view->toolTipAt(viewportPoint(QPointF(x, card.top() + 8 + 14)));
        if (!tip.isEmpty() && (seen.isEmpty() || seen.last() != tip)) {
            seen.append(tip);
        }
    }
    EXPECT_EQ(seen, (QStringList { QStringLiteral("查看大图"), QStringLiteral("编辑样式"), QStringLiteral("删除") }));
    EXPECT_EQ(view->toolTipAt(viewportPoint(QPointF(card.center().x(), card.bottom() - 30))), QString())
        << "the picture itself has no tooltip";

    const QPoint onDelete = viewportPoint(QPointF(card.right() - 8 - 13, card.top() + 8 + 14));
    // toolTipAt() above only answers a question; this sends the event a resting mouse causes, to
    // check that the viewport handles it and really shows the text. The point is the middle of the
    // last button, 26 wide and 8 from the card's edge.
    QHelpEvent help(QEvent::ToolTip, onDelete, view->viewport()->mapToGlobal(onDelete));
    EXPECT_TRUE(QCoreApplication::sendEvent(view->viewport(), &help));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("删除"));
}

TEST_F(NotePreviewTest, ImageSourcesFollowTheStorageRootRule)
{
    // A file inside the storage root is read; one outside it counts as missing, and an uploads path
    // outside it comes from the service's origin.
    const QString inside = fixture.notesFolder() + QStringLiteral("/inside.png");
    QFile file(inside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(10, 10));
    file.close();
    QTemporaryDir outsideDir;
    const QString outside = outsideDir.path() + QStringLiteral("/secret.png");
    QFile secret(outside);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write(pngBytes(10, 10));
    secret.close();
    // A link inside the root that points outside it is outside too.
    ASSERT_TRUE(QFile::link(outside, fixture.notesFolder() + QStringLiteral("/link.png")));
    QDir().mkpath(outsideDir.path() + QStringLiteral("/uploads"));
    QFile::copy(outside, outsideDir.path() + QStringLiteral("/uploads/u.png"));
    // The stub's picture is 12 x 8 while the file at the same path on disk is 10 x 10, so the size
    // alone shows which of the two was used.
    const std::string png = pngBytes(12, 8).toStdString();
    const QString uploadsPath = outsideDir.path() + QStringLiteral("/uploads/u.png");
    fixture.stub.on("GET", uploadsPath.toStdString(), [png](const StubRequest&) {
        return StubResponse { 200, png, "image/png", {} };
    });

    // Passing all four strings to one arg() call fills the places in a single pass, so a percent
    // sign inside a temporary path can't be taken for a place marker.
    show(QStringLiteral("n6"),
        QStringLiteral("![a](%1)\n![b](file://%2)\n![c](%3)\n![d](%4)\n![e](/nowhere/x.png)\n")
            .arg(inside, outside, fixture.notesFolder() + QStringLiteral("/link.png"), uploadsPath));
    EXPECT_EQ(pictureOf(inside).image.size(), QSize(10, 10));
    EXPECT_EQ(pictureOf(QStringLiteral("file://") + outside).message, NoteImageLoader::kMissing);
    EXPECT_TRUE(pictureOf(QStringLiteral("file://") + outside).image.isNull());
    EXPECT_EQ(pictureOf(fixture.notesFolder() + QStringLiteral("/link.png")).message, NoteImageLoader::kMissing);
    EXPECT_EQ(pictureOf(uploadsPath).image.size(), QSize(12, 8));
    EXPECT_EQ(pictureOf(QStringLiteral("/nowhere/x.png")).message, NoteImageLoader::kMissing);
    // The picture came from the stub without credentials.
    const auto requests = fixture.stub.requestsTo(uploadsPath.toStdString());
    // Exactly one request also shows that looking the picture up again does not fetch it again.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].header("satoken"));
    EXPECT_FALSE(requests[0].header("Cookie"));
}

TEST_F(NotePreviewTest, AttachmentsMissingUnreadableAndOverTheCap)
{
    fixture.writeAttachmentFile(QStringLiteral("n7"), QStringLiteral("bad.png"), QByteArray("not a picture"));
    // A PNG header claiming 100 000 × 100 000 pixels: refused before decoding.
    QByteArray huge = pngBytes(1, 1);
    // In a PNG, bytes 16 to 19 hold the width and 20 to 23 the height, most significant byte
    // first: 0x000186A0 is 65536 + 34304 + 160 = 100000. The casts are needed because 0x86 and
    // 0xA0 don't fit a signed char.
    huge[16] = 0;
    huge[17] = 1;
    huge[18] = char(0x86);
    huge[19] = char(0xA0);
    huge[20] = 0;
    huge[21] = 1;
    huge[22] = char(0x86);
    huge[23] = char(0xA0);
    fixture.writeAttachmentFile(QStringLiteral("n7"), QStringLiteral("huge.png"), huge);
    show(QStringLiteral("n7"), QStringLiteral("![x](folder/bad.png)\n![y](missing.png)\n![z](huge.png)\n"));
    // The file was stored as bad.png without a folder. Getting "unreadable" and not "missing"
    // shows that the folder part of the source is ignored when the attachment is looked up.
    EXPECT_EQ(pictureOf(QStringLiteral("folder/bad.png")).message, NoteImageLoader::kUnreadable);
    EXPECT_EQ(pictureOf(QStringLiteral("missing.png")).message, NoteImageLoader::kMissing);
    EXPECT_EQ(pictureOf(QStringLiteral("huge.png")).message, NoteImageLoader::kUnreadable);
}

TEST_F(NotePreviewTest, CroppedBlockUsesTheSizeCache)
{
    fixture.writeAttachmentFile(QStringLiteral("n8"), QStringLiteral("c.png"), pngBytes(400, 300));
    show(QStringLiteral("n8"),
        QStringLiteral("![c](c.png \"crop=0,0,1,0.5\")\n![w](https://127.0.0.1:1/x.png \"crop=0,0,1,0.5\")"));
    // The second argument asks for the pixel size needed by a crop, which the fixture's
    // pictureOf() leaves out. It is the size of the full 400 x 300 picture, not of the cropped
    // part.
    const NoteImagePicture picture = view->images()->picture(QStringLiteral("c.png"), true);
    ASSERT_TRUE(picture.cropPixels);
    EXPECT_EQ(*picture.cropPixels, QSize(400, 300));
    EXPECT_EQ(NoteImageLoader::knownSize(QStringLiteral("n8"), QStringLiteral("c.png")),
        std::optional(std::optional(QSize(400, 300))));
    // The text width less the margins and the card's padding; a crop of the top half at full width.
    const double inner = view->document()->textWidth() - 32 - 16;
    const QRectF card = view->imageObjectRect(0);
    // The crop keeps 400 x 150 pixels. With a text width of 600, `inner` is 552 and the picture
    // 552 * 150 / 400 = 207 high; padding 8, header 28, gap 4 and padding 8 bring the card to 255.
    EXPECT_NEAR(card.height(), 8 + 28 + 4 + inner * 150.0 / 400.0 + 8, 1.0);
}

TEST_F(NotePreviewTest, StyleSheetStartsFromTheStyleAndResets)
{
    fixture.writeAttachmentFile(QStringLiteral("n9"), QStringLiteral("s.png"), pngBytes(80, 40));
    NoteImageEditorSheet sheet(fixture.container.get(), test::learnerGuardOf(*fixture.container), QStringLiteral("n9"),
        QStringLiteral("s.png"), QStringLiteral("alt"), NoteImageStyle::parse(QStringLiteral("shape=capsule;r=30")));
    QSignalSpy read(&sheet, &NoteImageEditorSheet::bytesRead);
    // The sheet reads the picture's bytes after construction, and the crop button can be judged
    // only once that has finished.
    ASSERT_TRUE(read.wait(20000));
    EXPECT_TRUE(sheet.cropButton()->isEnabled());
    sheet.shapeButton(NoteImageShape::Rounded)->click();
    EXPECT_EQ(sheet.style().shape, NoteImageShape::Rounded);
    // Changing the shape keeps the radius the style came with. The slider moves in steps of two
    // pixels, so a radius of 30 stands at 15.
    EXPECT_EQ(sheet.radiusSlider()->value(), 15); // 30 pixels
    sheet.widthSlider()->setValue(4);
    EXPECT_DOUBLE_EQ(sheet.style().widthFactor, 0.5);
    QSignalSpy finished(&sheet, &NoteImageEditorSheet::finished);
    // Reset comes after both changes and before Done, so the result has to be the default style,
    // with neither the rounded shape nor the half width left over.
    sheet.resetButton()->click();
    sheet.doneButton()->click();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().value<std::optional<NoteImageStyle>>(), kDefaultNoteImageStyle);

    // A web address has no bytes: cropping is unavailable.
    NoteImageEditorSheet web(fixture.container.get(), test::learnerGuardOf(*fixture.container), QStringLiteral("n9"),
        QStringLiteral("https://127.0.0.1:1/a.png"), QString(), kDefaultNoteImageStyle);
    QSignalSpy webRead(&web, &NoteImageEditorSheet::bytesRead);
    // The signal is sent even when there are no bytes to read, so it marks the end of the attempt
    // and not its success.
    ASSERT_TRUE(webRead.wait(20000));
    EXPECT_FALSE(web.cropButton()->isEnabled());
}

TEST_F(NotePreviewTest, CropperOneToOneOnAWideImageGivesTheWholeImage)
{
    NoteImageCropperSheet sheet(pngBytes(800, 400), QSize(800, 400), std::nullopt);
    sheet.resize(400, 600);
    sheet.show();
    EXPECT_TRUE(sheet.aspectButton(0)->isChecked());
    sheet.aspectButton(1)->click();
    EXPECT_FALSE(sheet.aspectButton(0)->isChecked());
    EXPECT_TRUE(sheet.aspectButton(1)->isChecked());
    // The frame works out its crop from its laid-out size, so pending layout and resize events are
    // let through before the crop is asked for.
    QCoreApplication::processEvents();
    const NoteImageCrop crop = sheet.frame()->computeCrop();
    // Crop edges are fractions of the picture. A square cut from 800 x 400 would span only 0.5 of
    // the width; here both directions must run from 0 to 1, so the square frame takes in the whole
    // wide picture.
    EXPECT_NEAR(crop.left, 0, 1e-9);
    EXPECT_NEAR(crop.top, 0, 1e-9);
    EXPECT_NEAR(crop.right, 1, 1e-9);
    EXPECT_NEAR(crop.bottom, 1, 1e-9);
}

} // namespace
