#include "features/notes/presentation/widgets/note_preview_builder.h"

#include "core/text/text_util.h"
#include "features/notes/presentation/widgets/note_image_object.h"
#include "features/notes/presentation/widgets/note_preview_style.h"
#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_long_text.h"
#include "shared/markdown/markdown_renderer.h"

#include <QFontMetricsF>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <cmath>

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
        if (target.isEmpty() || !chunk.contains(target)) {
            cursor.insertText(chunk, text);
            continue;
        }
        qsizetype from = 0;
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

} // namespace

NotePreviewBuilder::NotePreviewBuilder(NotePreviewImages* images)
    : _images(images)
{
}

MarkdownStyle NotePreviewBuilder::bodyStyle(double fontSize, qreal devicePixelRatio)
{
    MarkdownStyle body = MarkdownStyle::standard();
    body.font.setPixelSize(std::max(1, int(std::lround(fontSize))));
    const double natural = QFontMetricsF(body.font).height();
    body.lineHeight = natural > 0 ? style::kLineHeightFactor * fontSize / natural : style::kLineHeightFactor;
    body.devicePixelRatio = devicePixelRatio;
    return body;
}

NotePreviewBuild NotePreviewBuilder::build(QTextDocument& document, const Input& input) const
{
    const MarkdownStyle body = bodyStyle(input.fontSize, input.devicePixelRatio);
    const MarkdownFormats formats(body);
    document.clear();
    document.setUndoRedoEnabled(false);
    document.setDefaultFont(body.font);
    document.setDocumentMargin(style::kPreviewMargin);
    NoteImageObject::registerOn(&document, _images);

    MarkdownOptions options;
    options.style = body;
    options.images = [](const MarkdownImageRequest& request) {
        return MarkdownImage::object(NoteImageObject::inlineFormat(request.source, request.alt));
    };
    const MarkdownRenderer renderer(options);
    const QString& text = input.text;
    const QString& target = input.target;

    NotePreviewBuild build;
    const std::vector<NotePreviewPiece> pieces = notePreviewPieces(text);
    const int targetPiece = input.markTarget ? noteTargetPiece(text, pieces, target) : -1;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (size_t i = 0; i < pieces.size(); ++i) {
        const NotePreviewPiece& piece = pieces[i];
        NotePreviewPlacement placement { .piece = piece };
        switch (piece.kind) {
        case NotePreviewPiece::Kind::Segment: {
            const QString segment = text.mid(piece.start, piece.end - piece.start);
            const bool fresh = cursor.block().length() <= 1;
            placement.position = fresh ? cursor.position() : cursor.position() + 1;
            if (text::isBlank(segment)) {
                placement.shown = false;
                placement.position = cursor.position();
                break;
            }
            renderer.render(cursor, emphasizeNoteWord(segment, target));
            break;
        }
        case NotePreviewPiece::Kind::Card: {
            const NoteCardKind kind = noteCardKindOf(piece.card.kind);
            const NotePreviewCardLook look = notePreviewCardLook(kind);
            notePreviewCollapseEmptyBlock(cursor, formats);
            QTextFrameFormat outer;
            outer.setTopMargin(style::kCardGap);
            outer.setBottomMargin(style::kCardGap);
            outer.setBorder(0);
            outer.setPadding(0);
            outer.setProperty(kNotePreviewCardIndexProperty, piece.cardIndex);
            outer.setProperty(kNotePreviewCardColorProperty, quint32(look.color));
            outer.setProperty(kNotePreviewCardIconProperty, int(look.icon));
            QTextFrame* frame = cursor.insertFrame(outer);
            placement.frame = frame;
            placement.position = frame->firstPosition();

            QTextBlockFormat header;
            header.setLeftMargin(style::kCardPadding + style::kCardIconSize + 6);
            header.setRightMargin(style::kCardPadding + style::kCardCloseSize + 10);
            header.setTopMargin(style::kCardHeaderPadding);
            header.setBottomMargin(style::kCardHeaderPadding);
            QTextCharFormat title;
            title.setProperty(QTextFormat::FontPixelSize, style::kCardTitleSize);
            title.setFontWeight(QFont::DemiBold);
            title.setForeground(QColor::fromRgba(look.color));
            cursor.setBlockFormat(header);
            cursor.setBlockCharFormat(title);
            cursor.insertText(noteCardTitle(kind), title);

            QTextFrameFormat inner;
            inner.setBorder(0);
            inner.setPadding(style::kCardPadding);
            QTextFrame* content = cursor.insertFrame(inner);
            if (kind == NoteCardKind::Vocabulary) {
                const NoteVocabularyBody vocabulary = parseNoteVocabularyBody(piece.card.body);
                if (!vocabulary.chunks.isEmpty()) {
                    const int chunksFrom = cursor.position();
                    notePreviewInsertChunks(cursor, vocabulary.chunks, formats, look.color, target);
                    showMarkdownBreaks(document, chunksFrom, cursor.position());
                }
                if (!vocabulary.chunks.isEmpty() && vocabulary.hasList()) {
                    QTextBlockFormat divider;
                    divider.setTopMargin(style::kVocabularyGap);
                    divider.setBottomMargin(style::kVocabularyGap);
                    divider.setLineHeight(1, QTextBlockFormat::FixedHeight);
                    divider.setProperty(kNotePreviewDividerProperty, true);
                    cursor.insertBlock(divider);
                    cursor.insertBlock(formats.paragraph());
                }
                if (vocabulary.hasList()) {
                    renderer.render(cursor, emphasizeNoteWord(vocabulary.listLines.join(QLatin1Char('\n')), target));
                }
            } else {
                renderer.render(cursor, emphasizeNoteWord(piece.card.body, target));
            }
            cursor.setPosition(content->lastPosition());
            cursor.movePosition(QTextCursor::NextBlock);
            notePreviewCollapseEmptyBlock(cursor, formats);
            cursor.setPosition(frame->lastPosition());
            cursor.movePosition(QTextCursor::NextBlock);
            break;
        }
        case NotePreviewPiece::Kind::Image: {
            if (cursor.block().length() > 1) {
                cursor.insertBlock();
            }
            QTextBlockFormat block;
            block.setTopMargin(style::kCardGap);
            block.setBottomMargin(style::kCardGap);
            cursor.setBlockFormat(block);
            placement.position = cursor.position();
            cursor.insertText(
                QString(QChar::ObjectReplacementCharacter), NoteImageObject::cardFormat(piece.image, int(i)));
            break;
        }
        }
        build.placements.push_back(placement);
    }
    notePreviewCollapseEmptyBlock(cursor, formats);
    cursor.endEditBlock();
    build.targetPlacement = targetPiece;
    return build;
}

} // namespace kestrine
