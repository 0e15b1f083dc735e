#pragma once

#include "shared/markdown/markdown_options.h"
#include "shared/markdown/markdown_slice_builder.h"

#include <QByteArray>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace kestrine {

class MarkdownBuilder;
struct MarkdownEvent;
struct MarkdownEventBatch;
struct MarkdownSliceReading;

// Builds one markdown text into a document a few blocks at a time, so a long text can be shown
// before all of it is built. md4c reads the whole text once, on a thread of its own (which also
// prepares what it reads, markdownParserInput, and colours code), so link references defined
// further down resolve as in one build; the slices play what it read into one builder, which carries
// what a block leaves for the next (an empty item's block is its own): the finished document is the
// one MarkdownRenderer::renderDocument (or render, at a cursor) makes. Slices end between blocks,
// and between top-level blocks unless one of them runs long (a list or quote that holds a whole
// chapter), which is then ended between its inner blocks, or a paragraph runs long, which is ended
// where it goes on in a block of its own (kMarkdownLongestBlock), or a code block, which is ended
// after any of its lines: a slice is bounded by its budget and the longest block.
class MarkdownSlicedRender final : public MarkdownSlices {
public:
    MarkdownSlicedRender(MarkdownOptions options, const QString& markdown);
    ~MarkdownSlicedRender() override;
    Q_DISABLE_COPY_MOVE(MarkdownSlicedRender)

    // Clears the document, as MarkdownRenderer::renderDocument does, for the slices to come, and has
    // the text read anew.
    void begin(QTextDocument& document);
    // The slices to come go at `cursor`, as MarkdownRenderer::render puts a text there; the text is
    // read anew.
    void begin(const QTextCursor& cursor);

    // Appends the next blocks: at least one, and more until about `sliceBudget(budgetBytes,
    // bytesRead())` bytes of the text (UTF-8) are read. Waits for the reading thread when it has not
    // got that far. Returns whether blocks are left.
    bool renderNext(qsizetype budgetBytes) override;
    // Appends everything that is left.
    void renderRest();

    bool isDone() const override { return _done; }
    // How far the slices have read, in UTF-8 bytes of the text md4c reads.
    qsizetype bytesRead() const { return _bytesRead; }
    // The size of what md4c reads, once the first slice has had it.
    qsizetype bytesTotal() const { return _utf8.size(); }
    // Whether md4c is still reading ahead: neither finished nor waiting for the slices to play what
    // it read (it reads a few batches of events ahead of them at most).
    bool isReadingAhead() const;
    // Where the next slice starts in the document: what a slice adds lies between this position
    // before it and this position after it (the slice may end inside a quote's frame).
    int position() const override { return _cursor.position(); }

    // Where a slice may end inside a top-level block: once that block has read this many bytes, or
    // anywhere between a list's inner blocks (a list is no frame, which Qt would lay out again whole
    // for each slice that adds to it; a list of short items ran 64 KB in one step).
    static constexpr qsizetype kLongBlockBytes = 64 * 1024;
    // A slice reads at least this share of what the slices read before it: at the end of every edit
    // that inserted a frame (a quote, a code block) Qt looks over each fragment of the document, so
    // slices of one size would cost in all the square of the text's length.
    static constexpr qsizetype kGrowthDivisor = 64;
    // How much of one piece of text is played at once.
    static constexpr qsizetype kTextPieceBytes = 2048;
    // What a slice asked for `budgetBytes` reads, after `bytesRead` bytes.
    static qsizetype sliceBudget(qsizetype budgetBytes, qsizetype bytesRead)
    {
        return std::max({ budgetBytes, bytesRead / kGrowthDivisor, qsizetype(1) });
    }

private:
    // The next event md4c read, waiting for it; nullptr after the last.
    const MarkdownEvent* nextEvent();
    void play(const MarkdownEvent& event);
    void stopReading();

    MarkdownOptions _options;
    QString _markdown;
    // What md4c reads (markdownParserInput of the text), as its thread made it.
    QByteArray _utf8;
    QPointer<QTextDocument> _document;
    QTextCursor _cursor;
    std::unique_ptr<MarkdownBuilder> _builder;
    std::shared_ptr<MarkdownSliceReading> _reading;
    std::unique_ptr<MarkdownEventBatch> _batch;
    size_t _nextEvent = 0;
    // A long piece of text played in parts: the event and how many of its bytes were played.
    const MarkdownEvent* _partial = nullptr;
    qsizetype _partialBytes = 0;
    // Where the blocks begin that have not had their shown breaks put in.
    int _markedFrom = 0;
    // Blocks open, and how far the text was read when the top-level one open began.
    int _depth = 0;
    qsizetype _topLevelStart = 0;
    bool _topLevelList = false;
    qsizetype _bytesRead = 0;
    bool _done = true;
};

} // namespace kestrine
