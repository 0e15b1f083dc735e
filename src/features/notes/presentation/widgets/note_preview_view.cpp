/*
 * Shows a note as one rich-text document and paints ruled paper, card frames and a highlighted
 * paragraph in the same viewport. New text, font size or a word to locate is stored and then goes
 * through rebuild, which stops the running slices and starts new ones that fill the document and
 * _build. The placements in _build tie pieces of the note to spots in the document, and painting,
 * hit testing and scrolling all work from them. Viewport points become content coordinates by
 * taking contentOffset away before they meet a layout rectangle. A press on a control is kept as a
 * Hit, and its action runs only when the release finds the same one.
 */
#include "features/notes/presentation/widgets/note_preview_view.h"

#include "core/design_system/icons/material_icons.h"
#include "core/providers/providers.h"
#include "core/text/text_util.h"
#include "features/notes/presentation/widgets/note_image_object.h"
#include "features/notes/presentation/widgets/note_image_viewer.h"
#include "features/notes/presentation/widgets/note_preview_images.h"
#include "features/notes/presentation/widgets/note_preview_style.h"
#include "platform/url_launcher.h"
#include "shared/markdown/markdown_links.h"
#include "shared/markdown/markdown_object_places.h"
#include "shared/markdown/markdown_reading_place.h"
#include "shared/markdown/markdown_slice_builder.h"
#include "shared/markdown/markdown_table_object.h"
#include "shared/markdown/markdown_text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEasingCurve>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include <cmath>

namespace kestrine {

namespace {

namespace style = note_preview_style;

constexpr int kNotePreviewScrollMs = 500;
const QString kPreviewImageViewTip = QStringLiteral("查看大图");
const QString kPreviewImageEditTip = QStringLiteral("编辑样式");
const QString kPreviewImageDeleteTip = QStringLiteral("删除");

// The frame's format carries the card's colour as one packed number. Its stored alpha gives way to
// the caller's, so a single colour serves the faint fill (10), the header band (20), the border
// (51) and the solid icon (255).
QColor notePreviewCardColor(const QTextFrame* frame, int alpha)
{
    QColor color = QColor::fromRgba(QRgb(frame->frameFormat().property(kNotePreviewCardColorProperty).toUInt()));
    color.setAlpha(alpha);
    return color;
}

// The standard ease-in-out: the cubic Bézier (0.42, 0) (0.58, 1).
QEasingCurve notePreviewEaseInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

NotePreviewView::NotePreviewView(
    ProviderContainer* container, std::shared_ptr<platform::UrlLauncher> launcher, QWidget* parent)
    : QTextBrowser(parent)
    , _container(container)
    , _launcher(std::move(launcher))
    , _images(new NotePreviewImages(container, this))
    , _slicer(new MarkdownSliceBuilder(this))
    , _pictures(new MarkdownObjectPlaces(document(), NoteImageObject::kObjectType, kNoteImageSourceProperty, this))
    , _place(new MarkdownReadingPlace(this))
{
    // With its own link opening on, QTextBrowser would load a clicked link in place of the note.
    // Off, a click only emits anchorClicked, which leads to openLink.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    // A reading surface: selectable, without a text cursor.
    setCursorWidth(0);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse
        | Qt::LinksAccessibleByKeyboard);
    connect(this, &QTextBrowser::anchorClicked, this, &NotePreviewView::openLink);
    // A picture that arrives re-lays out the lines that show it, all that arrived in a turn at once.
    connect(_slicer, &MarkdownSliceBuilder::built, _pictures, &MarkdownObjectPlaces::note);
    connect(_images, &NotePreviewImages::changed, _pictures, &MarkdownObjectPlaces::changed);
    // The piece to scroll to may come with a later slice.
    connect(_slicer, &MarkdownSliceBuilder::built, this, [this] {
        // A target in piece 7 waits while 5 pieces are complete and scrolls once 8 are. Earlier
        // than that there is no laid-out piece to measure.
        if (_scrollPending && _build.targetPlacement >= 0 && _build.targetPlacement < _build.complete) {
            scrollToTarget();
        }
    });
    connect(this, &QTextEdit::selectionChanged, this, [this] { emit previewSelectionChanged(selectedPlainText()); });
}

// Leaves _target and _targetMarked as they are, so a word already marked is not marked again, and
// asks for no new scroll.
void NotePreviewView::setNote(const QString& noteId, const QString& text)
{
    _images->setNoteId(noteId);
    _noteId = noteId;
    _text = text;
    rebuild();
}

void NotePreviewView::setNote(const QString& noteId, const QString& text, const QString& wordToLocate, bool scroll)
{
    // The pictures learn the note's id before rebuild, which hands them to the new slices.
    _images->setNoteId(noteId);
    _noteId = noteId;
    _text = text;
    placeTarget(wordToLocate);
    // Kept down while rebuild runs: the first slices are built inside it, and a built signal from
    // them would otherwise start the scroll before the layout has settled.
    _scrollPending = false;
    rebuild();
    _scrollPending = scroll && !_target.isEmpty();
    if (_scrollPending) {
        // After the next layout, as the view knows where the piece landed only then.
        QTimer::singleShot(0, this, &NotePreviewView::scrollToTarget);
    }
}

// Searches the text held now, so _text has to be set first. Clearing _targetMarked lets the next
// build mark the new word.
void NotePreviewView::placeTarget(const QString& word)
{
    _target = noteLocateTarget(_text, word);
    _targetMarked = false;
}

void NotePreviewView::setFontSize(double fontSize)
{
    // An unchanged size returns early, which keeps the document, the selection and the slices
    // built so far.
    if (fontSize == _fontSize) {
        return;
    }
    _fontSize = fontSize;
    rebuild();
}

// Works on the text already held, with the same order of steps as the setNote that takes a word:
// target first, then the build, and only then the request to scroll.
void NotePreviewView::setWordToLocate(const QString& word, bool scroll)
{
    placeTarget(word);
    _scrollPending = false;
    rebuild();
    _scrollPending = scroll && !_target.isEmpty();
    if (_scrollPending) {
        // After the next layout, as the view knows where the piece landed only then.
        QTimer::singleShot(0, this, &NotePreviewView::scrollToTarget);
    }
}

void NotePreviewView::rebuild()
{
    // Read before the document is built anew, since a document that is shorter for a moment would
    // pull the bar's value down with it.
    const int scroll = verticalScrollBar()->value();
    NotePreviewSlices::Input input;
    input.text = _text;
    input.fontSize = _fontSize;
    input.target = _target;
    // True until some build has found a piece for the target. A later rebuild, for a new font size
    // for instance, then passes false.
    input.markTarget = !_targetMarked;
    input.devicePixelRatio = devicePixelRatioF();
    // The old slices write to the same document and _build as the new ones, so they stop first.
    // The noted pictures and the reading place belong to the old content and are dropped with it.
    _slicer->stop();
    _pictures->clear();
    _place->forget();
    startSlices(input, readNotePreviewPieces(_text, _target), scroll);
    emit rebuilt();
}

void NotePreviewView::startSlices(const NotePreviewSlices::Input& input, NotePreviewPieces pieces, int scroll)
{
    // Making the slices already settles _build.targetPlacement, before the first one is built, so
    // it can be tested right away. A negative value means that no piece holds the target.
    auto slices = std::make_unique<NotePreviewSlices>(_images, *document(), input, std::move(pieces), _build);
    if (_build.targetPlacement >= 0) {
        _targetMarked = true;
    } else {
        // No piece holds the word: there is nowhere to scroll to.
        _scrollPending = false;
    }
    // The first screens at once, down to where the view stood, which it keeps.
    _slicer->start(std::move(slices), scroll + 2.0 * viewport()->height());
    // Follows start because the bar accepts the old value only when the document is tall enough
    // again. Standing at 1000 in a view 600 high, start builds down to 2200, a whole screen past
    // the 1600 that shows. The reading place is remembered after this, so it notes the restored
    // position.
    verticalScrollBar()->setValue(scroll);
    _place->remember();
    viewport()->update();
}

// With the vertical bar at 300 the offset's y is -300, so viewport y 50 is content y 350. Painters
// translate by the same offset and then draw in content coordinates.
QPointF NotePreviewView::contentOffset() const
{
    return QPointF(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

// A note shorter than the view still gets paper down to the bottom: 400 of text in a view of 600
// counts as 600, less the margin at top and bottom.
double NotePreviewView::boxHeight() const
{
    const double margin = style::kPreviewMargin;
    return std::max(document()->size().height(), double(viewport()->height())) - 2 * margin;
}

int NotePreviewView::placementPosition(int index) const
{
    if (index < 0 || index >= int(_build.placements.size())) {
        return -1;
    }
    // A frame or block moves along with the text when something before it grows, so these are
    // asked first. The stored position serves only a piece that has neither.
    const NotePreviewPlacement& placement = _build.placements[size_t(index)];
    if (placement.frame) {
        return placement.frame->firstPosition();
    }
    return placement.block.isValid() ? placement.block.position() : placement.position;
}

// A card is measured by its frame, an image by its own rectangle within the line, anything else by
// its block. An index out of range gives 0, which is also the top of the content, so a caller that
// must tell them apart checks the index first.
double NotePreviewView::placementTop(int index) const
{
    if (index < 0 || index >= int(_build.placements.size())) {
        return 0;
    }
    const NotePreviewPlacement& placement = _build.placements[size_t(index)];
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    if (placement.frame) {
        return layout->frameBoundingRect(placement.frame).top();
    }
    if (placement.piece.kind == NotePreviewPiece::Kind::Image) {
        return imageObjectRect(index).top();
    }
    return layout->blockBoundingRect(document()->findBlock(placementPosition(index))).top();
}

// Turns the two heights into document positions and searches the pieces by where they start, which
// avoids measuring every piece. The range is generous, so callers still test the exact rectangles.
std::pair<int, int> NotePreviewView::placementsBetween(double top, double bottom) const
{
    const int count = int(_build.placements.size());
    if (count == 0) {
        return { 0, 0 };
    }
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // Just inside the left margin, so the hit test depends on the height alone.
    const double x = style::kPreviewMargin + 1;
    const int from = layout->hitTest(QPointF(x, top), Qt::FuzzyHit);
    const int to = layout->hitTest(QPointF(x, bottom), Qt::FuzzyHit);
    // The last piece that starts at or before a position (pieces stand in document order).
    const auto lastAtOrBefore = [&](int position) {
        // Pieces below low start at or before the position, those from high on start after it.
        // With starts 0, 40 and 90 and position 50, low ends at 2 and the result is 1; when every
        // piece starts later it is -1.
        int low = 0;
        int high = count;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (placementPosition(middle) <= position) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low - 1;
    };
    // One piece more on each side: a point between two pieces lies nearest to either.
    const int first = std::max(0, lastAtOrBefore(std::max(from, 0)) - 1);
    // The end is exclusive, hence 2 to take in one extra piece: index 4 of 10 gives 6, so piece 5
    // is the last one looked at. A negative hit counts as the end of the document.
    const int last = std::min(count, lastAtOrBefore(to < 0 ? document()->characterCount() : to) + 2);
    return { first, std::max(first, last) };
}

// Painting and hitAt both take the rectangle from here, so the cross is drawn exactly where it can
// be clicked.
QRectF NotePreviewView::cardCloseRect(int index) const
{
    if (index < 0 || index >= int(_build.placements.size()) || !_build.placements[size_t(index)].frame) {
        return {};
    }
    QTextFrame* frame = _build.placements[size_t(index)].frame;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const QRectF rect = layout->frameBoundingRect(frame);
    const QList<QTextFrame*> children = frame->childFrames();
    // The header reaches from the frame's top to its first child frame; a card without one is
    // given a header 28 high.
    const double headerBottom
        = children.isEmpty() ? rect.top() + 28 : layout->frameBoundingRect(children.first()).top();
    const double size = 24;
    // Centres the square in the header: with the top at 100 and the header's bottom at 140 it runs
    // from 108 to 132.
    return QRectF(rect.right() - style::kCardPadding + 5 - size, (rect.top() + headerBottom - size) / 2, size, size);
}

QRectF NotePreviewView::imageObjectRect(int index) const
{
    if (index < 0 || index >= int(_build.placements.size())
        || _build.placements[size_t(index)].piece.kind != NotePreviewPiece::Kind::Image) {
        return {};
    }
    const int position = placementPosition(index);
    QTextDocument* doc = document();
    const QTextBlock block = doc->findBlock(position);
    QTextLayout* textLayout = block.layout();
    // A block that has no lines yet cannot place its object, and the empty rectangle returned
    // contains no point.
    if (!textLayout || textLayout->lineCount() == 0) {
        return {};
    }
    const int offset = position - block.position();
    const QTextLine line = textLayout->lineForTextPosition(offset);
    const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
    // Line coordinates count from the text layout's own origin, which this finds in the document
    // by taking the layout's inner offset off the block's corner.
    const QPointF origin = blockRect.topLeft() - textLayout->boundingRect().topLeft();
    NoteImageObject* handler = NoteImageObject::of(doc);
    QTextCursor cursor(doc);
    // A cursor reports the format of the character before it, so it has to stand one past the
    // object to read the object's format.
    cursor.setPosition(position + 1);
    const QSizeF size = handler ? handler->intrinsicSize(doc, position, cursor.charFormat()) : QSizeF();
    // The object stands on the baseline, so its top is the ascent less its height below the line's
    // top: a line at 10 with ascent 200 and an object 180 high gives 30.
    return QRectF(origin.x() + line.cursorToX(offset), origin.y() + line.y() + line.ascent() - size.height(),
        size.width(), size.height());
}

// Returns the first control under the point among the few pieces near its height. A point on none
// gives the default Hit, with no action and placement -1.
NotePreviewView::Hit NotePreviewView::hitAt(QPoint viewportPoint) const
{
    const QPointF point = QPointF(viewportPoint) - contentOffset();
    NoteImageObject* handler = NoteImageObject::of(document());
    const auto [first, last] = placementsBetween(point.y(), point.y());
    for (int i = first; i < last; ++i) {
        const NotePreviewPlacement& placement = _build.placements[size_t(i)];
        if (placement.frame && cardCloseRect(i).contains(point)) {
            return { Action::CardClose, i };
        }
        if (placement.piece.kind != NotePreviewPiece::Kind::Image || !handler) {
            continue;
        }
        const QRectF rect = imageObjectRect(i);
        if (!rect.contains(point)) {
            continue;
        }
        QTextCursor cursor(document());
        cursor.setPosition(placementPosition(i) + 1);
        switch (handler->buttonAt(rect, cursor.charFormat(), point)) {
        case NoteImageObject::Button::View:
            return { Action::ImageView, i };
        case NoteImageObject::Button::Edit:
            return { Action::ImageEdit, i };
        case NoteImageObject::Button::Picture:
            // The picture asks for the same edit as the button. The extra flag only lets toolTipAt
            // tell them apart.
            return { Action::ImageEdit, i, true };
        case NoteImageObject::Button::Delete:
            return { Action::ImageDelete, i };
        // Leaves the switch, not the loop, so the neighbouring pieces are still tried.
        case NoteImageObject::Button::None:
            break;
        }
    }
    return {};
}

QString NotePreviewView::toolTipAt(QPoint viewportPoint) const
{
    const Hit hit = hitAt(viewportPoint);
    switch (hit.action) {
    case Action::ImageView:
        return kPreviewImageViewTip;
    case Action::ImageEdit:
        // The picture itself stays without a tip, as a tip over such a large area would show at
        // nearly every pause of the pointer.
        return hit.onPicture ? QString() : kPreviewImageEditTip;
    case Action::ImageDelete:
        return kPreviewImageDeleteTip;
    case Action::CardClose:
    case Action::None:
        break;
    }
    return {};
}

bool NotePreviewView::viewportEvent(QEvent* event)
{
    // Handled here because the tips depend on painted controls, which are no widgets of their own.
    // The event comes from the viewport, so its position needs no mapping. Without a tip the event
    // goes on to the base class.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, viewport());
            return true;
        }
    }
    return QTextBrowser::viewportEvent(event);
}

void NotePreviewView::runAction(const Hit& hit)
{
    if (hit.placement < 0 || hit.placement >= int(_build.placements.size())) {
        return;
    }
    // A copy, because a slot of the signals below may change the note and rebuild _build while
    // this still runs; a reference would then dangle.
    const NotePreviewPiece piece = _build.placements[size_t(hit.placement)].piece;
    switch (hit.action) {
    case Action::CardClose:
        emit cardCloseRequested(piece.cardIndex);
        break;
    case Action::ImageView: {
        // The whole picture, whatever the block's style.
        const NoteImagePicture picture = _images->picture(piece.image.src, false);
        NoteImageViewer::open(this, picture.image, picture.message);
        emit imageViewRequested(piece.image);
        break;
    }
    case Action::ImageEdit:
        emit imageEditRequested(piece.image);
        break;
    case Action::ImageDelete:
        emit imageDeleteRequested(piece.image);
        break;
    case Action::None:
        break;
    }
}

std::optional<NotePreviewView::Paragraph> NotePreviewView::paragraphAt(QPoint viewportPoint) const
{
    const QPointF point = QPointF(viewportPoint) - contentOffset();
    // The nearest position, then only when the point lies within that paragraph's own box.
    const int position = document()->documentLayout()->hitTest(point, Qt::FuzzyHit);
    if (position < 0) {
        return std::nullopt;
    }
    const QTextBlock block = document()->findBlock(position);
    // The fuzzy hit finds a position even from the margin or below the last line, so the box
    // decides whether the point is really on the paragraph.
    if (!document()->documentLayout()->blockBoundingRect(block).contains(point)) {
        return std::nullopt;
    }
    // A long paragraph goes on in blocks of its own: the press takes all of it.
    const auto [first, last] = markdownParagraphBlocks(block);
    QTextCursor cursor(first);
    // A block's length counts its closing separator, which is left out: a last block at 20 with
    // length 11 ends the selection at 30, after its ten characters.
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    const QString text = text::trim(markdownSelectionText(cursor));
    // An image card is no paragraph; a table (one object) is.
    const bool table = block.begin() != block.end()
        && block.begin().fragment().charFormat().objectType() == MarkdownTableObject::kObjectType;
    if (text.isEmpty() || (block.text() == QString(QChar::ObjectReplacementCharacter) && !table)) {
        return std::nullopt;
    }
    QRectF rect;
    // Unites the boxes of all the blocks from first to last, so the highlight covers the whole
    // paragraph and not just the pressed block.
    for (QTextBlock part = first; part.isValid() && part.position() <= last.position(); part = part.next()) {
        rect |= document()->documentLayout()->blockBoundingRect(part);
    }
    if (rect.width() <= 0 || rect.height() <= 0) {
        return std::nullopt;
    }
    return Paragraph { rect, text };
}

// Content coordinates let the highlight move with the text as it scrolls. A rebuild leaves it
// alone, so the caller has to send a new rectangle when the layout changes.
void NotePreviewView::setParagraphHighlight(const QRectF& rect)
{
    _highlight = rect;
    viewport()->update();
}

QString NotePreviewView::selectedPlainText() const
{
    return markdownSelectionText(textCursor());
}

// Replaces the rich text that Qt would put on the clipboard or into a drag with plain text alone.
// The caller takes ownership of the data.
QMimeData* NotePreviewView::createMimeDataFromSelection() const
{
    auto* data = new QMimeData();
    data->setText(selectedPlainText());
    return data;
}

void NotePreviewView::scrollToTarget()
{
    // The piece is built a slice at a time like the rest: a later slice brings it (and calls again).
    if (!_scrollPending || _build.targetPlacement < 0 || _build.targetPlacement >= _build.complete) {
        return;
    }
    // Cleared before more is built, since a built signal during that work would otherwise enter
    // this method again and start a second scroll.
    _scrollPending = false;
    QScrollBar* bar = verticalScrollBar();
    double top = placementTop(_build.targetPlacement);
    // The screen the scroll ends on, built now.
    _slicer->buildToHeight(top + 2.0 * viewport()->height());
    // Measured again, as the slices just built may have changed the layout.
    top = placementTop(_build.targetPlacement);
    // Puts the piece a quarter of the view below its top: at 1000 in a view 800 high the bar goes
    // to 800. The clamp covers pieces near either end, where the bar cannot go that far.
    const int value = std::clamp(int(std::lround(top - viewport()->height() / 4.0)), bar->minimum(), bar->maximum());
    // Two animations would pull the same bar to different values. The pointer is a QPointer, so it
    // is null once a finished animation has deleted itself.
    if (_scrollAnimation) {
        _scrollAnimation->stop();
    }
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(kNotePreviewScrollMs);
    animation->setEasingCurve(notePreviewEaseInOut());
    animation->setStartValue(bar->value());
    animation->setEndValue(value);
    connect(animation, &QPropertyAnimation::finished, this, &NotePreviewView::targetScrolled);
    _scrollAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NotePreviewView::openLink(const QUrl& url)
{
    // An inactive link, or a view without a launcher, ends here with no signal.
    if (!isActiveMarkdownLink(url) || !_launcher) {
        return;
    }
    // The result is not waited for, so linkOpened tells that the link was handed over, not that it
    // has opened.
    [[maybe_unused]] auto opening = _launcher->open(url);
    emit linkOpened(url);
}

void NotePreviewView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    // The rules and card frames depend on the width and height of the view, so the whole viewport
    // is painted again.
    viewport()->update();
}

void NotePreviewView::mousePressEvent(QMouseEvent* event)
{
    // Only the left button can press a control. Any other gets an empty Hit and takes the ordinary
    // path.
    _pressed = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : Hit {};
    if (_pressed.action != Action::None) {
        event->accept();
        // Returning before the base class keeps a press on a control from starting a selection or
        // reporting a paragraph.
        return;
    }
    _pressPoint = event->position().toPoint();
    const std::optional<Paragraph> paragraph = paragraphAt(_pressPoint);
    emit paragraphPressed(paragraph ? paragraph->rect : QRectF(), paragraph ? paragraph->text : QString());
    QTextBrowser::mousePressEvent(event);
}

void NotePreviewView::mouseReleaseEvent(QMouseEvent* event)
{
    if (_pressed.action != Action::None) {
        const Hit pressed = _pressed;
        // Emptied before the action runs, so that slots which bring new mouse events find no press
        // left over.
        _pressed = {};
        const Hit released = hitAt(event->position().toPoint());
        // Dragging off the control before letting go cancels the action.
        if (released.action == pressed.action && released.placement == pressed.placement) {
            runAction(pressed);
        }
        event->accept();
        return;
    }
    QTextBrowser::mouseReleaseEvent(event);
    // Checked after the base class has finished the selection. With a drag distance of 10, a move
    // of 4 and 5 sums to 9 and is still a tap, while 6 and 5 make 11 and are not.
    if ((event->position().toPoint() - _pressPoint).manhattanLength() < QApplication::startDragDistance()
        && !textCursor().hasSelection()) {
        emit tapped();
    }
}

void NotePreviewView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class is left out, so no word gets selected. The first click of the pair has
    // already passed through press and release, so tapped can come before doubleTapped.
    event->accept();
    emit doubleTapped();
}

void NotePreviewView::paintEvent(QPaintEvent* event)
{
    {
        // The paper and the cards go beneath the text. This painter lives in its own scope because
        // it must end before the base class opens another on the same viewport.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(contentOffset());
        const double margin = style::kPreviewMargin;
        const double lineHeight = style::kLineHeightFactor * _fontSize;
        // The text width is negative while none is set, and the viewport's width stands in for it.
        const double width = document()->textWidth() > 0 ? document()->textWidth() - 2 * margin : viewport()->width();
        const double height = boxHeight();
        const double visibleTop = -contentOffset().y();
        const double visibleBottom = visibleTop + viewport()->height();
        // A line height of zero would divide by zero here and keep the loop below from ever
        // ending.
        if (height > 0 && lineHeight > 0) {
            painter.setPen(QPen(QColor::fromRgba(style::kRuleColor), style::kRuleWidth));
            // Rounds up to a whole line, so the last rule lies at or below the box's end: a height
            // of 500 with lines of 24 gives 504.
            const double last = std::ceil(height / lineHeight) * lineHeight;
            painter.drawLine(QPointF(margin, margin), QPointF(margin + width, margin));
            // The small tolerance keeps rounding errors, which add up with each step, from losing
            // the last rule.
            for (double y = lineHeight; y <= last + 1e-6; y += lineHeight) {
                if (margin + y >= visibleTop - 1 && margin + y <= visibleBottom + 1) {
                    painter.drawLine(QPointF(margin, margin + y), QPointF(margin + width, margin + y));
                }
            }
        }
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        const auto [first, last] = placementsBetween(visibleTop, visibleBottom);
        for (int i = first; i < last; ++i) {
            QTextFrame* frame = _build.placements[size_t(i)].frame;
            if (!frame) {
                continue;
            }
            // Half a pixel inward puts the one-pixel border on pixel centres, where it is drawn
            // sharp.
            const QRectF rect = layout->frameBoundingRect(frame).adjusted(0.5, 0.5, -0.5, -0.5);
            if (rect.bottom() < visibleTop || rect.top() > visibleBottom) {
                continue;
            }
            QPainterPath shape;
            shape.addRoundedRect(rect, style::kCardRadius, style::kCardRadius);
            painter.fillPath(shape, notePreviewCardColor(frame, 10));
            const QList<QTextFrame*> children = frame->childFrames();
            const double headerBottom
                = children.isEmpty() ? rect.top() : layout->frameBoundingRect(children.first()).top();
            QPainterPath band;
            band.addRect(QRectF(rect.left(), rect.top(), rect.width(), headerBottom - rect.top()));
            // Cutting the band with the card's shape keeps its upper corners round. It lies over
            // the fill already painted, so the header comes out stronger than the body.
            painter.fillPath(shape.intersected(band), notePreviewCardColor(frame, 20));
            painter.setPen(QPen(notePreviewCardColor(frame, 51), 1));
            painter.drawPath(shape);
            const QRectF icon(
                rect.left() + style::kCardPadding, rect.top(), style::kCardIconSize, headerBottom - rect.top());
            painter.setFont(MaterialIcons::font(IconStyle::Filled, style::kCardIconSize));
            painter.setPen(notePreviewCardColor(frame, 255));
            painter.drawText(icon, Qt::AlignCenter,
                QString(QChar(char16_t(frame->frameFormat().intProperty(kNotePreviewCardIconProperty)))));
            painter.setFont(MaterialIcons::font(IconStyle::Filled, style::kCardCloseSize));
            painter.setPen(notePreviewCardColor(frame, 128));
            painter.drawText(cardCloseRect(i), Qt::AlignCenter, QString(QChar(icons::kClose)));
            for (QTextFrame* content : children) {
                for (auto it = content->begin(); !it.atEnd(); ++it) {
                    const QTextBlock block = it.currentBlock();
                    // Dividers are blocks marked by a property and hold no drawing of their own; a
                    // one-pixel line through the block's middle makes them visible.
                    if (block.isValid() && block.blockFormat().boolProperty(kNotePreviewDividerProperty)) {
                        const QRectF line = layout->blockBoundingRect(block);
                        painter.fillRect(
                            QRectF(line.left(), line.center().y(), line.width(), 1), notePreviewCardColor(frame, 38));
                    }
                }
            }
        }
    }
    QTextBrowser::paintEvent(event);
    // Painted after the base class, so it lies over the text, and cut to the paper's box so that
    // it stays out of the margins.
    if (!_highlight.isEmpty()) {
        QPainter painter(viewport());
        painter.translate(contentOffset());
        const double margin = style::kPreviewMargin;
        const QRectF box(margin, margin, document()->textWidth() - 2 * margin, boxHeight());
        const QRectF rect = _highlight.intersected(box);
        if (!rect.isEmpty()) {
            painter.fillRect(rect, QColor::fromRgba(style::kParagraphFill));
            painter.setPen(QPen(QColor::fromRgba(style::kParagraphBorder), 1));
            painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
}

} // namespace kestrine
