#pragma once

#include "features/annotations/domain/learning_annotation.h"
#include "features/reader/domain/graded_text.h"
#include "features/reader/domain/reader_selection.h"

#include <QTextBrowser>

#include <vector>

class QMenu;

namespace kestrine {

// What a reader text is drawn with: annotations (offsets into that text), graded tokens and the
// learner's level.
struct ReaderDecorations {
    std::vector<LearningAnnotation> annotations;
    std::vector<GradedToken> tokens;
    qint64 userLevel = 3;

    bool operator==(const ReaderDecorations&) const = default;
};

// One block of a document as a read-only, selectable text: coloured by its annotations and graded
// tokens, centred in a column of at most 760 pixels, and mapped between scroll position and text
// offset both ways. Offsets are UTF-16 code units of the block's text; every one of them is one
// position of the shown document, so "\r\n" and astral characters keep their offsets.
class ReadingPane final : public QTextBrowser {
    Q_OBJECT
public:
    ReadingPane(QString text, ReaderDecorations decorations, qint64 initialOffset, QWidget* parent = nullptr);
    ~ReadingPane() override;
    Q_DISABLE_COPY_MOVE(ReadingPane)

    const QString& text() const { return _text; }
    const ReaderDecorations& decorations() const { return _decorations; }
    // Draws the text with other decorations. The text is styled again only when they changed; its
    // selection and scroll position stay.
    void setDecorations(ReaderDecorations decorations);
    // Moves the view to the line of `offset` (clamped into the text) and reports it.
    void seek(qint64 offset);

    // The reading offset: the line at the top of the view, or the text's end at the bottom.
    qint64 position() const { return _position; }
    // The text column's width; 0 before the first layout.
    int columnWidth() const { return _columnWidth; }
    // The column's width in a pane of `availableWidth`: 48 pixels less, within 1..760.
    static int columnWidthFor(int availableWidth);
    // How often the text was styled (built or styled again).
    int styleCount() const { return _styleCount; }

    // The selection menu: the standard entries, then the four reader actions.
    QMenu* createSelectionMenu(const QPoint& position);

Q_SIGNALS:
    void positionChanged(qint64 offset);
    void selectionReported(kestrine::ReaderSelection selection);
    void inkRequested();
    void collectRequested();
    void addNoteRequested();
    void highlightRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Copies the selected source text, not the shown one.
    QMimeData* createMimeDataFromSelection() const override;

private:
    void build();
    void style(QTextCursor& cursor);
    void layoutForWidth();
    void jumpAfterLayout();
    void jump(qint64 offset);
    void moved(int value);
    void reportSelection();
    bool isLaidOut() const { return _columnWidth > 0; }
    qint64 offsetAt(int scrollValue) const;
    int scrollValueOf(qint64 offset) const;

    QString _text;
    ReaderDecorations _decorations;
    qint64 _position = 0;
    int _columnWidth = 0;
    int _styleCount = 0;
    // Set while the view moves on purpose (a jump, a new layout), so the move is not read back.
    bool _jumping = false;
    bool _jumpQueued = false;
    ReaderSelection _reported;
};

} // namespace kestrine
