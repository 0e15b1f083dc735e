#pragma once

#include "features/notes/domain/note_display_map.h"
#include "features/notes/domain/note_edit_operations.h"
#include "features/notes/presentation/editor/note_shown_breaks.h"

#include <QTextEdit>

#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// The ruled edit field of a note. The note text is the one source of truth: the field shows it
// through a `NoteDisplayMap` (anchors as their styled labels, learning-marker blocks as inline
// cards) and never reads its own document back. Typing, deleting, cutting, pasting and the
// input method's commits become changes of the note text through the map; undo and redo step
// through the field's own history of note texts. A card is one character, so the cursor steps over
// it and deleting it deletes its block. Only the changed part of the document is rebuilt after an
// edit. Long runs without a break opportunity are shown with breaks, and long paragraphs in several
// blocks (NoteShownBreaks), that only the document holds; a text is laid out a part at a time.
// While the field is hidden in its window (the preview shows) it keeps the note's text, its map and
// its cursor but builds no document: the document of a long note is built when the field shows, not
// in the step that opened the note.
class NoteEditField final : public QTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteEditField)

public:
    explicit NoteEditField(QWidget* parent = nullptr);

    // Replaces the whole text: the history is cleared and there is no valid cursor until the
    // learner places one.
    void setNoteText(const QString& text);
    const QString& noteText() const { return _noteText; }
    // Replaces the text as an editing operation (a step of the history) with the cursor given.
    void applyNoteEdit(const QString& text, NoteCursor cursor);
    // Takes up a text written from outside the field (a title edit, a capture): the change becomes one
    // more step of the history, so earlier steps still apply; the cursor keeps its place in the text
    // around the change; the note is not announced as edited.
    void adoptNoteText(const QString& text);

    NoteCursor noteCursor() const;
    void setNoteCursor(NoteCursor cursor);
    void setFontSize(double size);
    double fontSize() const { return _fontSize; }
    // The kept selection, drawn while `frozen` is set (a range of the note text).
    void setFrozenSelection(bool frozen, std::optional<std::pair<int, int>> range);

    const NoteDisplayMap& displayMap() const { return _map; }
    // Where the document holds shown breaks and cuts, by displayed position.
    const NoteShownBreaks& shownBreaks() const { return _breaks; }
    // Changes the note text as replacing displayed [start, end) by `text` would.
    void replaceDisplayed(int start, int end, const QString& text);
    bool canUndo() const { return !_undo.empty(); }
    void undoEdit();
    void redoEdit();

    // The close control of the card at a displayed position, in viewport coordinates.
    QRectF cardCloseRect(int displayPosition) const;
    QRectF cardRect(int displayPosition) const;

Q_SIGNALS:
    // The learner (or an operation) changed the note text.
    void noteEdited(const QString& text);
    // The cursor or selection moved.
    void noteCursorChanged();
    // The close control of a marker card: the link's start, the block's end, the marker number.
    void markerDeleteRequested(int start, int end, qint64 markerNumber);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    // The input method sees the note's text around the caret, as the learner wrote it: never the
    // shown breaks or the blocks a long paragraph is shown in.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // One step of the history: put `text` back in place of [start, start + length) of the current
    // note text, and the cursor there. A step holds only what it changes, never a copy of the note.
    struct HistoryStep {
        int start = 0;
        int length = 0;
        QString text;
        NoteCursor cursor;
    };

    void commit(const QString& text, NoteTextChange change, NoteCursor cursor, bool typing);
    void record(NoteTextChange change, bool typing);
    void stepHistory(std::vector<HistoryStep>& from, std::vector<HistoryStep>& to);
    // Brings the map and the document up to the note text after `change`; only the displayed
    // stretch that changed is replaced in the document.
    void restyle(NoteTextChange change);
    void rebuildDocument();
    void insertRuns(QTextCursor& cursor, const NoteDisplayMap& map, int from, int to);
    void applyBlockFormat();
    void updateFrozen();
    void deleteByMove(int move);
    // Deletes from the caret to the start of the word before it (`back`) or past the word after it,
    // as Qt finds words in the displayed text: the shown breaks and cuts are no word boundaries.
    void deleteWord(bool back);
    // Moves the caret off a place right before a shown break (`before`: where it was, -1 when it
    // did not move by a key).
    void keepCaretOffBreaks(int before);
    int cardAt(QPoint viewportPoint) const;

    QString _noteText;
    NoteDisplayMap _map;
    NoteShownBreaks _breaks;
    double _fontSize = 15;
    bool _cursorValid = false;
    bool _frozen = false;
    std::optional<std::pair<int, int>> _frozenRange;
    std::vector<HistoryStep> _undo;
    std::vector<HistoryStep> _redo;
    bool _typingRun = false;
    bool _restyling = false;
    int _pressedCard = -1;
    // The document does not show the note text (set while the field was hidden); the cursor for it.
    bool _documentStale = false;
    NoteCursor _staleCursor;
};

} // namespace kestrine
