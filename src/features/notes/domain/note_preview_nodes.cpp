/*
 * Cuts a note's text into the ordered pieces its preview shows and finds the piece that holds a
 * word to locate. Cards and images are parsed separately, merged by start offset, and the gaps
 * between them become segments. Offsets are QString positions with an exclusive end, valid only
 * for the text they came from, so later calls must be given that same text.
 */
#include "features/notes/domain/note_preview_nodes.h"

#include "core/text/text_util.h"

#include <algorithm>

namespace kestrine {

std::vector<NotePreviewPiece> notePreviewPieces(const QString& text)
{
    const std::vector<NoteCardBlock> cards = parseNoteCardBlocks(text);
    std::vector<NoteTextRange> cardRanges;
    cardRanges.reserve(cards.size());
    for (const NoteCardBlock& card : cards) {
        cardRanges.push_back({ card.start, card.end });
    }
    // The card ranges are handed over so that an image line inside a card stays part of the card
    // and is not shown a second time.
    const std::vector<NoteImageBlock> images = parseNoteImageBlocks(text, cardRanges);
    std::vector<NotePreviewPiece> pieces;
    // This path gives one segment even for an empty text (0 to 0), so the result is never empty
    // here.
    if (cards.empty() && images.empty()) {
        pieces.push_back({ .kind = NotePreviewPiece::Kind::Segment, .start = 0, .end = int(text.size()) });
        return pieces;
    }
    std::vector<NotePreviewPiece> nodes;
    nodes.reserve(cards.size() + images.size());
    // At most one segment precedes each node and one follows the last: 2 nodes need up to 5
    // pieces.
    pieces.reserve(2 * (cards.size() + images.size()) + 1);
    for (size_t i = 0; i < cards.size(); ++i) {
        nodes.push_back({ .kind = NotePreviewPiece::Kind::Card,
            .start = cards[i].start,
            .end = cards[i].end,
            .card = cards[i],
            .cardIndex = int(i) });
    }
    for (const NoteImageBlock& image : images) {
        nodes.push_back(
            { .kind = NotePreviewPiece::Kind::Image, .start = image.start, .end = image.end, .image = image });
    }
    // Cards were added first and the sort is stable, so on an equal start the card stays ahead of
    // the image.
    std::stable_sort(nodes.begin(), nodes.end(),
        [](const NotePreviewPiece& a, const NotePreviewPiece& b) { return a.start < b.start; });
    int position = 0;
    for (NotePreviewPiece& node : nodes) {
        // With a card at 10 to 40, an image at 20 is skipped since 20 < 40, and position stays at
        // 40.
        if (node.start < position) {
            continue;
        }
        if (node.start > position) {
            pieces.push_back({ .kind = NotePreviewPiece::Kind::Segment, .start = position, .end = node.start });
        }
        position = node.end;
        pieces.push_back(std::move(node));
    }
    if (position < text.size()) {
        pieces.push_back({ .kind = NotePreviewPiece::Kind::Segment, .start = position, .end = int(text.size()) });
    }
    return pieces;
}

QString notePreviewPieceText(const QString& text, const NotePreviewPiece& piece)
{
    switch (piece.kind) {
    case NotePreviewPiece::Kind::Card:
        return piece.card.body;
    case NotePreviewPiece::Kind::Image:
        return piece.image.alt;
    case NotePreviewPiece::Kind::Segment:
        break;
    }
    return text.mid(piece.start, piece.end - piece.start);
}

// Matching is case-sensitive and ignores word borders: "cat" turns "category" into "**cat**egory".
// The text is copied first, so the caller's string is unchanged.
QString emphasizeNoteWord(const QString& text, const QString& word)
{
    if (word.isEmpty() || !text.contains(word)) {
        return text;
    }
    QString result = text;
    return result.replace(word, QStringLiteral("**") + word + QStringLiteral("**"));
}

QString noteLocateTarget(const QString& text, const QString& word)
{
    const QString target = text::trim(word);
    return !target.isEmpty() && text.contains(target) ? target : QString();
}

NotePreviewPieces readNotePreviewPieces(const QString& text, const QString& target)
{
    NotePreviewPieces read { .pieces = notePreviewPieces(text) };
    read.targetPiece = noteTargetPiece(text, read.pieces, target);
    return read;
}

int noteTargetPiece(const QString& text, const std::vector<NotePreviewPiece>& pieces, const QString& target)
{
    // Every string contains the empty string, so without this the first piece that is not a blank
    // segment would be reported as the target.
    if (target.isEmpty()) {
        return -1;
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const NotePreviewPiece& piece = pieces[i];
        const QString pieceText = notePreviewPieceText(text, piece);
        // A blank segment shows nothing and asks for nothing.
        if (piece.kind == NotePreviewPiece::Kind::Segment && text::isBlank(pieceText)) {
            continue;
        }
        if (pieceText.contains(target)) {
            return int(i);
        }
    }
    // Also reached when the whole text holds the target but it runs across the border of two
    // pieces, or sits in card or image markup outside the body or alt text.
    return -1;
}

} // namespace kestrine
