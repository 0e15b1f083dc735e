#pragma once

#include "features/notes/domain/note_preview_nodes.h"
#include "shared/markdown/markdown_options.h"

#include <QList>
#include <QString>

#include <vector>

class QTextDocument;
class QTextFrame;

namespace kestrine {

class NotePreviewImages;

// Properties the preview leaves on its frames and blocks, for drawing and hit tests.
enum NotePreviewProperty : int {
    // On a card's frame: its index among the note's card blocks.
    kNotePreviewCardIndexProperty = QTextFormat::UserProperty + 0x4E20,
    // On a card's frame: its colour (ARGB).
    kNotePreviewCardColorProperty,
    // On a card's frame: the icon's code point.
    kNotePreviewCardIconProperty,
    // On a block of a vocabulary card: the divider between chunks and words.
    kNotePreviewDividerProperty,
};

// Where each piece of the preview landed in the document.
struct NotePreviewPlacement {
    NotePreviewPiece piece {};
    // The document position where the piece starts (for a card, its frame's first position).
    int position = 0;
    // The card's frame; null for other pieces.
    QTextFrame* frame = nullptr;
    // Whether the piece showed anything (a blank segment shows nothing).
    bool shown = true;
};

struct NotePreviewBuild {
    std::vector<NotePreviewPlacement> placements;
    // The index (into placements) of the piece that carries the word to locate, or -1.
    int targetPlacement = -1;
};

// Builds a note's preview into one document: plain markdown runs, cards as frames, image lines as
// image card objects, every piece one below the other. The word to locate is emphasised in every
// piece (a vocabulary card's chunks are highlighted instead); `markTarget` lets the first piece that
// holds it carry it.
class NotePreviewBuilder final {
public:
    struct Input {
        QString text;
        double fontSize = 16;
        // The word to locate (already checked against the text), or empty.
        QString target;
        // Whether a piece may still take the target (it is taken once per location request).
        bool markTarget = false;
        qreal devicePixelRatio = 0;
    };

    explicit NotePreviewBuilder(NotePreviewImages* images);

    // The style of the body text: the font size with a line height of 1.7 times it.
    static MarkdownStyle bodyStyle(double fontSize, qreal devicePixelRatio);

    NotePreviewBuild build(QTextDocument& document, const Input& input) const;

private:
    NotePreviewImages* _images;
};

} // namespace kestrine
