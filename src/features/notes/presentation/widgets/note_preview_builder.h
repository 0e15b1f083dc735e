#pragma once

#include "features/notes/domain/note_preview_nodes.h"
#include "shared/markdown/markdown_options.h"
#include "shared/markdown/markdown_slice_builder.h"

#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>
#include <vector>

class QTextDocument;
class QTextFrame;

namespace kestrine {

class MarkdownSlicedRender;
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
    // The block the piece starts in (an image card's holds only it), which follows the piece where
    // formulas' answers move it.
    QTextBlock block {};
    // Whether the piece showed anything (a blank segment shows nothing).
    bool shown = true;
};

struct NotePreviewBuild {
    // The pieces built so far, in order.
    std::vector<NotePreviewPlacement> placements;
    // The index (into the pieces) of the piece that carries the word to locate, or -1; it has a
    // placement once it is built.
    int targetPlacement = -1;
    // How many pieces the note has, and how many of them are built whole.
    int pieces = 0;
    int complete = 0;
};

// Builds a note's preview into one document, a slice at a time: plain markdown runs, cards as
// frames, image lines as image card objects, every piece one below the other. A long run of
// markdown (a segment or a card's body) is built in slices of its own (MarkdownSlicedRender); short
// ones whole. The word to locate is emphasised in every piece (a vocabulary card's chunks are
// highlighted instead); `markTarget` lets the first piece that holds it carry it.
class NotePreviewSlices final : public MarkdownSlices {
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

    // Clears `document` for the note; each piece built goes into `build`, which must outlive the
    // slices' building.
    NotePreviewSlices(NotePreviewImages* images, QTextDocument& document, const Input& input, NotePreviewBuild& build);
    // The same for the note's pieces read already (readNotePreviewPieces with the input's target).
    NotePreviewSlices(NotePreviewImages* images, QTextDocument& document, const Input& input, NotePreviewPieces pieces,
        NotePreviewBuild& build);

    // Clears `document` and gives it the preview's look.
    static void prepare(QTextDocument& document, NotePreviewImages* images, double fontSize, qreal devicePixelRatio);
    ~NotePreviewSlices() override;
    Q_DISABLE_COPY_MOVE(NotePreviewSlices)

    bool renderNext(qsizetype budgetBytes) override;
    bool isDone() const override { return _done; }
    int position() const override;

    // The style of the body text: the font size with a line height of 1.7 times it.
    static MarkdownStyle bodyStyle(double fontSize, qreal devicePixelRatio);

private:
    void startPiece(size_t index);
    void finishPiece();
    // Markdown at the cursor: whole when short, else in slices of its own.
    void renderMarkdown(const QString& markdown);

    QTextDocument& _document;
    NotePreviewBuild& _build;
    QString _text;
    QString _target;
    MarkdownOptions _options;
    std::vector<NotePreviewPiece> _pieces;
    size_t _next = 0;
    QTextCursor _cursor;
    // The markdown of the piece being built, when it is long.
    std::unique_ptr<MarkdownSlicedRender> _render;
    // The card being built: its frame and its body's.
    QTextFrame* _card = nullptr;
    QTextFrame* _cardBody = nullptr;
    qsizetype _bytesRead = 0;
    // The placements whose block is known.
    size_t _placed = 0;
    bool _done = false;
};

// The whole preview at once, for what does not show it a slice at a time.
class NotePreviewBuilder final {
public:
    using Input = NotePreviewSlices::Input;

    explicit NotePreviewBuilder(NotePreviewImages* images);

    static MarkdownStyle bodyStyle(double fontSize, qreal devicePixelRatio)
    {
        return NotePreviewSlices::bodyStyle(fontSize, devicePixelRatio);
    }

    NotePreviewBuild build(QTextDocument& document, const Input& input) const;

private:
    NotePreviewImages* _images;
};

} // namespace kestrine
