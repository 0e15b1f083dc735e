#pragma once

#include "features/reader/presentation/reading_pane.h"
#include "features/study/domain/study_rules.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;

namespace kestrine {

// A whole document shown one block at a time: the text is cut by the chapter splitter into blocks
// of at most 8000 code units, so the laid-out text stays small however long the document is. A row
// above the text turns to the previous or next block. Offsets here are document offsets; the inner
// pane works in offsets of its block.
class WindowedReadingPane final : public QWidget {
    Q_OBJECT
public:
    WindowedReadingPane(QString text, ReaderDecorations decorations, qint64 initialOffset, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(WindowedReadingPane)

    const QString& text() const { return _text; }
    // A text of other content cuts the blocks anew and opens at the current offset.
    void setText(const QString& text);
    // Decorations of the whole document; each block draws the annotations that still match the
    // text, clipped to it.
    void setDecorations(ReaderDecorations decorations);
    // Shows the block of `offset` at that offset, even when it stood there already.
    void seek(qint64 offset);
    // Turns to block `index` (ignored outside the blocks), at its start.
    void turn(int index);

    const std::vector<ChapterDraft>& blocks() const { return _blocks; }
    int currentBlock() const { return _current; }
    qint64 currentOffset() const { return _offset; }
    ReadingPane* innerPane() const { return _inner; }
    QWidget* navigationRow() const { return _navigation; }
    QToolButton* previousButton() const { return _previous; }
    QToolButton* nextButton() const { return _next; }
    QLabel* blockLabel() const { return _label; }

    // The annotations of `text` that still match it and overlap `block`, clipped to the block and in
    // block offsets.
    static std::vector<LearningAnnotation> blockAnnotations(
        const QString& text, const std::vector<LearningAnnotation>& annotations, const ChapterDraft& block);

Q_SIGNALS:
    void positionChanged(qint64 offset);
    void selectionReported(kestrine::ReaderSelection selection);
    void inkRequested();
    void collectRequested();
    void addNoteRequested();
    void highlightRequested();

private:
    void setupNavigation();
    void reset(qint64 offset);
    int find(qint64 offset) const;
    void showBlock();
    ReaderDecorations blockDecorations() const;
    void updateNavigation();
    void innerMoved(qint64 blockOffset);
    void innerSelected(const ReaderSelection& selection);

    QString _text;
    ReaderDecorations _decorations;
    std::vector<ChapterDraft> _blocks;
    int _current = 0;
    qint64 _offset = 0;
    QWidget* _navigation = nullptr;
    QToolButton* _previous = nullptr;
    QToolButton* _next = nullptr;
    QLabel* _label = nullptr;
    QPointer<ReadingPane> _inner;
};

} // namespace kestrine
