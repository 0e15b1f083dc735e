/*
 * Turns the pieces of a note into the content of a text document, in slices that a caller can
 * spread over time. The constructor clears the document and places one cursor that the pieces
 * share; each renderNext call then starts pieces there until its budget is spent. Long markdown is
 * handed to a sliced renderer that later calls resume before the next piece starts. Where each
 * piece landed is recorded in the caller's build result, which the slices hold by reference.
 * NotePreviewBuilder runs the same slices in a loop until none is left.
 */
#include "features/notes/presentation/widgets/note_preview_builder.h"

#include "core/text/text_util.h"
#include "features/notes/presentation/widgets/note_image_object.h"
#include "features/notes/presentation/widgets/note_preview_style.h"
#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_long_text.h"
#include "shared/markdown/markdown_renderer.h"
#include "shared/markdown/markdown_sliced_render.h"

#include <QFontMetricsF>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <cmath>
#include <limits>

namespace kestrine {

namespace {

namespace style = note_preview_style;

struct NotePreviewCardLook {
    QRgb color;
    char16_t icon;
};

NotePreviewCardLook notePreviewCardLook(NoteCardKind kind)
{
    switch (kind) {
    case NoteCardKind::Translation:
        return { style::kTranslationColor, style::kIconSparkles };
    case NoteCardKind::Vocabulary:
        return { style::kVocabularyColor, style::kIconBookmarkAdd };
    case NoteCardKind::Analysis:
        // Analysis shares the return below the switch, which also serves a value outside the
        // enumerators.
        break;
    }
    return { style::kAnalysisColor, style::kIconPsychology };
}

QColor notePreviewWithAlpha(QRgb color, int alpha)
{
    QColor result = QColor::fromRgba(color);
    result.setAlpha(alpha);
    return result;
}

// Leaves an empty block that stands before or after a frame without height.
void notePreviewCollapseEmptyBlock(QTextCursor& cursor, const MarkdownFormats& formats)
{
    // A block's length counts its separator, so an empty block has length 1. A block with text
    // keeps its format.
    if (cursor.block().length() <= 1) {
        cursor.setBlockFormat(formats.collapsed());
    }
}

// The chunks line of a vocabulary card: chunks with " / " between them, the word to locate
// highlighted in each chunk.
void notePreviewInsertChunks(
    QTextCursor& cursor, const QStringList& chunks, const MarkdownFormats& formats, QRgb color, const QString& target)
{
    const QTextCharFormat text = formats.text();
    QTextCharFormat separator = text;
    separator.setForeground(QColor::fromRgba(color));
    separator.setBackground(notePreviewWithAlpha(color, 31));
    separator.setFontWeight(QFont::ExtraBold);
    QTextCharFormat highlight = text;
    highlight.setFontWeight(QFont::ExtraBold);
    highlight.setBackground(notePreviewWithAlpha(color, 64));
    cursor.setBlockFormat(formats.paragraph());
    cursor.setBlockCharFormat(text);
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (i > 0) {
            cursor.insertText(QStringLiteral(" / "), separator);
        }
        const QString& chunk = chunks[i];
        // The test for an empty target is needed for the loop below: an empty string is found at 0
        // each time, and `from` would never advance.
        if (target.isEmpty() || !chunk.contains(target)) {
            cursor.insertText(chunk, text);
            continue;
        }
        qsizetype from = 0;
        // Matches are taken from left to right without overlap. For the target "ab" in "xabyab",
        // "x" is plain, "ab" highlighted and `from` 3; then "y" is plain, "ab" highlighted and
        // `from` 6, which leaves no tail.
        for (qsizetype at = chunk.indexOf(target); at >= 0; at = chunk.indexOf(target, from)) {
            if (at > from) {
                cursor.insertText(chunk.mid(from, at - from), text);
            }
            cursor.insertText(target, highlight);
            from = at + target.size();
        }
        if (from < chunk.size()) {
            cursor.insertText(chunk.mid(from), text);
        }
    }
}

// A run of markdown this long or shorter is built whole, in one slice: a thread of its own to read
// it would cost more than it saves.
constexpr qsizetype kNotePreviewWholeMarkdown = 4 * 1024;

// What a card's frames and header, and a piece that shows nothing, count for against a slice's
// budget.
constexpr qsizetype kNotePreviewPieceBytes = 64;

} // namespace

NotePreviewSlices::NotePreviewSlices(
    NotePreviewImages* images, QTextDocument& document, const Input& input, NotePreviewBuild& build)
    : NotePreviewSlices(images, document, input, readNotePreviewPieces(input.text, input.target), build)
{
}

// The pieces' start and end are offsets into input.text, so they must have been read from that
// same text; a copy of it is kept because segments are cut from it as they are built.
NotePreviewSlices::NotePreviewSlices(NotePreviewImages* images, QTextDocument& document, const Input& input,
    NotePreviewPieces pieces, NotePreviewBuild& build)
    : _document(document)
    , _build(build)
    , _text(input.text)
    , _target(input.target)
{
    // The pieces of the text built before point into the document that is cleared now.
    _build = NotePreviewBuild {};
    prepare(document, images, input.fontSize, input.devicePixelRatio);
    _options.style = bodyStyle(input.fontSize, input.devicePixelRatio);
    _options.images = [](const MarkdownImageRequest& request) {
        return MarkdownImage::object(NoteImageObject::inlineFormat(request.source, request.alt));
    };
    _pieces = std::move(pieces.pieces);
    _build.pieces = int(_pieces.size());
    _build.placements.reserve(_pieces.size());
    _build.targetPlacement = input.markTarget ? pieces.targetPiece : -1;
    _cursor = QTextCursor(&document);
}

void NotePreviewSlices::prepare(
    QTextDocument& document, NotePreviewImages* images, double fontSize, qreal devicePixelRatio)
{
    const MarkdownStyle body = bodyStyle(fontSize, devicePixelRatio);
    document.clear();
    document.setUndoRedoEnabled(false);
    document.setDefaultFont(body.font);
    document.setDocumentMargin(style::kPreviewMargin);
    NoteImageObject::registerOn(&document, images);
}

NotePreviewSlices::~NotePreviewSlices() = default;

MarkdownStyle NotePreviewSlices::bodyStyle(double fontSize, qreal devicePixelRatio)
{
    MarkdownStyle body = MarkdownStyle::standard();
    // A pixel size must be above zero, and the font takes whole pixels only.
    body.font.setPixelSize(std::max(1, int(std::lround(fontSize))));
    const double natural = QFontMetricsF(body.font).height();
    // The line height is a multiple of the font's natural height, so that height is divided out.
    // At size 16 with a natural height of 20 the factor is 1.7 × 16 / 20 = 1.36, and 1.36 × 20
    // gives the wanted 27.2 pixels.
    body.lineHeight = natural > 0 ? style::kLineHeightFactor * fontSize / natural : style::kLineHeightFactor;
    body.devicePixelRatio = devicePixelRatio;
    return body;
}

int NotePreviewSlices::position() const
{
    // During a long run the renderer knows how far the text reaches; _cursor is set to that
    // position only when the run ends.
    return _render ? _render->position() : _cursor.position();
}

bool NotePreviewSlices::renderNext(qsizetype budgetBytes)
{
    if (_done) {
        return false;
    }
    const qsizetype end = _bytesRead + MarkdownSlicedRender::sliceBudget(budgetBytes, _bytesRead);
    // One edit for the whole slice: Qt looks over the document's frames once at its end.
    _cursor.beginEditBlock();
    while (!_done) {
        if (_render) {
            const qsizetype before = _render->bytesRead();
            // At least 1 is passed on even when the budget is already spent, for instance by the
            // piece's own 64, so that a run just begun still gets a turn in this slice.
            const bool left = _render->renderNext(std::max<qsizetype>(1, end - _bytesRead));
            _bytesRead += _render->bytesRead() - before;
            if (left) {
                break;
            }
            _cursor.setPosition(_render->position());
            _render.reset();
            finishPiece();
        } else if (_next < _pieces.size()) {
            startPiece(_next++);
        } else {
            notePreviewCollapseEmptyBlock(_cursor, MarkdownFormats(_options.style));
            _done = true;
            break;
        }
        // A spent budget ends the slice only between two pieces. A run just begun goes round once
        // more to get its first content, and after the last piece the loop goes on to close the
        // document, so no extra call is needed for that.
        if (_bytesRead >= end && !_render && _next < _pieces.size()) {
            break;
        }
    }
    // Each piece begun has its first block by now.
    for (; _placed < _build.placements.size(); ++_placed) {
        // The block is looked up only now because a segment's position may be noted before its
        // block exists. _placed makes each placement resolve once, in the slice that began it.
        NotePreviewPlacement& placement = _build.placements[_placed];
        placement.block = _document.findBlock(placement.position);
    }
    _cursor.endEditBlock();
    return !_done;
}

void NotePreviewSlices::renderMarkdown(const QString& markdown)
{
    if (markdown.size() <= kNotePreviewWholeMarkdown) {
        MarkdownRenderer(_options).render(_cursor, markdown);
        _bytesRead += markdown.size();
        return;
    }
    // The run stays in _render across calls; renderNext resumes it and finishes the piece when
    // nothing is left.
    _render = std::make_unique<MarkdownSlicedRender>(_options, markdown);
    _render->begin(_cursor);
}

void NotePreviewSlices::startPiece(size_t index)
{
    const NotePreviewPiece& piece = _pieces[index];
    NotePreviewPlacement placement { .piece = piece };
    // Charged for every piece, so that a long row of blank segments also uses up a budget: 100 of
    // them count 6400.
    _bytesRead += kNotePreviewPieceBytes;
    switch (piece.kind) {
    case NotePreviewPiece::Kind::Segment: {
        const QString segment = _text.mid(piece.start, piece.end - piece.start);
        const bool fresh = _cursor.block().length() <= 1;
        // An empty block is used as it is; otherwise the segment is expected in the next block,
        // one position on because the separator takes one. With text ending at 120 it starts at
        // 121.
        placement.position = fresh ? _cursor.position() : _cursor.position() + 1;
        if (text::isBlank(segment)) {
            placement.shown = false;
            placement.position = _cursor.position();
            // A blank segment still gets its placement. Each kind of piece adds exactly one, which
            // keeps placement indexes equal to piece indexes, as targetPlacement relies on.
            _build.placements.push_back(placement);
            break;
        }
        _build.placements.push_back(placement);
        renderMarkdown(emphasizeNoteWord(segment, _target));
        break;
    }
    case NotePreviewPiece::Kind::Card: {
        const MarkdownFormats formats(_options.style);
        const NoteCardKind kind = noteCardKindOf(piece.card.kind);
        const NotePreviewCardLook look = notePreviewCardLook(kind);
        notePreviewCollapseEmptyBlock(_cursor, formats);
        QTextFrameFormat outer;
        outer.setTopMargin(style::kCardGap);
        outer.setBottomMargin(style::kCardGap);
        outer.setBorder(0);
        outer.setPadding(0);
        outer.setProperty(kNotePreviewCardIndexProperty, piece.cardIndex);
        outer.setProperty(kNotePreviewCardColorProperty, quint32(look.color));
        outer.setProperty(kNotePreviewCardIconProperty, int(look.icon));
        // insertFrame leaves the cursor inside the new frame, so the header lands in the card. A
        // non-null _card tells finishPiece that there is a frame to leave.
        _card = _cursor.insertFrame(outer);
        placement.frame = _card;
        placement.position = _card->firstPosition();
        _build.placements.push_back(placement);

        QTextBlockFormat header;
        // The side margins keep the title clear of the icon and the close button: 12 + 15 + 6 = 33
        // on the left, 12 + 14 + 10 = 36 on the right.
        header.setLeftMargin(style::kCardPadding + style::kCardIconSize + 6);
        header.setRightMargin(style::kCardPadding + style::kCardCloseSize + 10);
        header.setTopMargin(style::kCardHeaderPadding);
        header.setBottomMargin(style::kCardHeaderPadding);
        QTextCharFormat title;
        title.setProperty(QTextFormat::FontPixelSize, style::kCardTitleSize);
        title.setFontWeight(QFont::DemiBold);
        title.setForeground(QColor::fromRgba(look.color));
        _cursor.setBlockFormat(header);
        _cursor.setBlockCharFormat(title);
        _cursor.insertText(noteCardTitle(kind), title);

        QTextFrameFormat inner;
        inner.setBorder(0);
        inner.setPadding(style::kCardPadding);
        _cardBody = _cursor.insertFrame(inner);
        if (kind != NoteCardKind::Vocabulary) {
            renderMarkdown(emphasizeNoteWord(piece.card.body, _target));
            break;
        }
        const NoteVocabularyBody vocabulary = parseNoteVocabularyBody(piece.card.body);
        if (!vocabulary.chunks.isEmpty()) {
            const int chunksFrom = _cursor.position();
            notePreviewInsertChunks(_cursor, vocabulary.chunks, formats, look.color, _target);
            showMarkdownBreaks(_document, chunksFrom, _cursor.position());
        }
        // The divider needs something on both sides; with chunks alone or a list alone it is left
        // out.
        if (!vocabulary.chunks.isEmpty() && vocabulary.hasList()) {
            QTextBlockFormat divider;
            divider.setTopMargin(style::kVocabularyGap);
            divider.setBottomMargin(style::kVocabularyGap);
            divider.setLineHeight(1, QTextBlockFormat::FixedHeight);
            divider.setProperty(kNotePreviewDividerProperty, true);
            _cursor.insertBlock(divider);
            // A fresh paragraph format, or the list would start in the divider's block with its
            // height of 1.
            _cursor.insertBlock(formats.paragraph());
        }
        if (vocabulary.hasList()) {
            renderMarkdown(emphasizeNoteWord(vocabulary.listLines.join(QLatin1Char('\n')), _target));
        }
        break;
    }
    case NotePreviewPiece::Kind::Image: {
        // An image needs a block of its own: an empty one is reused, and one with text is closed
        // first.
        if (_cursor.block().length() > 1) {
            _cursor.insertBlock();
        }
        QTextBlockFormat block;
        block.setTopMargin(style::kCardGap);
        block.setBottomMargin(style::kCardGap);
        _cursor.setBlockFormat(block);
        placement.position = _cursor.position();
        _build.placements.push_back(placement);
        _cursor.insertText(
            QString(QChar::ObjectReplacementCharacter), NoteImageObject::cardFormat(piece.image, int(index)));
        _bytesRead += piece.end - piece.start;
        break;
    }
    }
    // A piece with a long run is not finished yet; renderNext calls finishPiece once the run ends.
    if (!_render) {
        finishPiece();
    }
}

void NotePreviewSlices::finishPiece()
{
    if (_card) {
        const MarkdownFormats formats(_options.style);
        // Steps out in two stages: past the body to the empty block that closes the outer frame,
        // then past the card to the block behind it. Without the second step the next piece would
        // be built inside this card.
        _cursor.setPosition(_cardBody->lastPosition());
        _cursor.movePosition(QTextCursor::NextBlock);
        notePreviewCollapseEmptyBlock(_cursor, formats);
        _cursor.setPosition(_card->lastPosition());
        _cursor.movePosition(QTextCursor::NextBlock);
        _card = nullptr;
        _cardBody = nullptr;
    }
    // While a long run is under way its placement is already listed but not counted here: with the
    // third piece half built there are 3 placements and 2 complete.
    _build.complete = int(_build.placements.size());
}

NotePreviewBuilder::NotePreviewBuilder(NotePreviewImages* images)
    : _images(images)
{
}

NotePreviewBuild NotePreviewBuilder::build(QTextDocument& document, const Input& input) const
{
    // Declared before the slices, which write into it by reference until they are destroyed.
    NotePreviewBuild build;
    NotePreviewSlices slices(_images, document, input, build);
    // Half the largest value leaves headroom for adding the bytes already read.
    while (slices.renderNext(std::numeric_limits<qsizetype>::max() / 2)) { }
    return build;
}

} // namespace kestrine
