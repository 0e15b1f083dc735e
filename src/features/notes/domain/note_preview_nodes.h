#pragma once

#include "features/notes/domain/note_image_style.h"
#include "features/notes/domain/note_markdown_dialect.h"

#include <QString>

#include <vector>

namespace kestrine {

// One piece of a note's preview, top to bottom: a run of plain markdown, a card block, or an image
// line (outside card blocks and fenced code).
struct NotePreviewPiece {
    enum class Kind { Segment, Card, Image };
    Kind kind = Kind::Segment;
    int start = 0;
    int end = 0;
    // Card: the block and its index among the note's card blocks.
    NoteCardBlock card {};
    int cardIndex = -1;
    // Image: the image line.
    NoteImageBlock image {};
};

// The pieces of a note text: with no card and no image block the whole text is one segment;
// otherwise the segments between the blocks (an empty one is left out), the blocks in order, and a
// node that starts inside an earlier one is skipped.
std::vector<NotePreviewPiece> notePreviewPieces(const QString& text);

// The text a piece offers to the word to locate: a segment's text, a card's body, an image's alt.
QString notePreviewPieceText(const QString& text, const NotePreviewPiece& piece);

// Every occurrence of `word` in `text` as "**word**" (markdown bold); the text itself when the word
// is empty.
QString emphasizeNoteWord(const QString& text, const QString& word);

// The word to locate of a note: the word trimmed when it is not empty and the text holds it
// exactly; else empty (no target).
QString noteLocateTarget(const QString& text, const QString& word);

// The index of the first piece whose text holds the target, or -1.
int noteTargetPiece(const QString& text, const std::vector<NotePreviewPiece>& pieces, const QString& target);

// The pieces of a note text and the one that carries the target (-1: none), as the preview reads
// them before it builds (on a worker for a long note).
struct NotePreviewPieces {
    std::vector<NotePreviewPiece> pieces;
    int targetPiece = -1;
};
NotePreviewPieces readNotePreviewPieces(const QString& text, const QString& target);

} // namespace kestrine
