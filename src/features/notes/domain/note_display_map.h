#pragma once

#include "features/notes/domain/note_markdown_dialect.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// One piece of what the edit field shows for a note text. Learning and annotation anchors show
// only their label, a learning-marker link with its block shows as one card character, so the
// displayed text is shorter than the note text; these runs tie the two together.
struct NoteDisplayRun {
    enum class Kind { Plain, Span, Annotation, Card };
    Kind kind = Kind::Plain;
    // The note range the run stands for: plain text; a whole anchor link; a marker link and its
    // block (up to the next blank line, which stays plain).
    int noteStart = 0;
    int noteEnd = 0;
    int displayStart = 0;
    // A card is one character; a label run is as long as its label; a plain run as its text.
    int displayLength = 0;
    // Span only: its kind (none: a key outside the known ones).
    std::optional<NoteMarkerType> markerType {};
    // Card only: the link's label, the text of its block after the link, and its number.
    QString title {};
    QString body {};
    qint64 markerNumber = 0;

    int displayEnd() const { return displayStart + displayLength; }
    bool isLabel() const { return kind == Kind::Span || kind == Kind::Annotation; }
    // Where a label's first character lies in the note (after the "[").
    int labelStart() const { return noteStart + 1; }
    bool operator==(const NoteDisplayRun&) const = default;
};

// A change of the note text: remove `removals` (sorted, disjoint), then insert at `insertAt`
// (a position of the text before the change).
struct NoteTextEdit {
    std::vector<std::pair<int, int>> removals;
    int insertAt = 0;
};

// The position map between a note text and the text the edit field shows for it.
//
// Displayed to note: a displayed position stands for the start of whatever is shown at it, so a
// position at the start of a label is in front of its link, one inside a label is inside the label,
// and the position after a label (or a card) is after its link (or block).
// Note to displayed: positions hidden inside a link snap to the nearest edge: the "[" to the
// label's start, the link target "](#…)" to the label's end; positions inside a card's block to the
// nearer side of the card (its start on a tie). Every displayed position maps to a note position
// that maps back to it.
class NoteDisplayMap final {
public:
    // The character that stands for a card, and for the "\r" of a "\r\n" (a text document makes one
    // paragraph break of the pair, which would make the displayed text one shorter).
    static constexpr char16_t kCardCharacter = 0xFFFC;
    static constexpr char16_t kHiddenReturn = 0x200B;

    NoteDisplayMap() = default;
    static NoteDisplayMap build(const QString& noteText);

    const QString& displayText() const { return _display; }
    int noteLength() const { return _noteLength; }
    const std::vector<NoteDisplayRun>& runs() const { return _runs; }

    int toNote(int display) const;
    int toDisplay(int note) const;
    // The run shown at a displayed position (none at the end).
    const NoteDisplayRun* runAtDisplay(int display) const;
    // The change of the note text that replacing displayed [start, end) stands for. Every run the
    // range touches loses what of it is selected: plain characters, label characters (a label
    // selected whole takes its link along), a card its whole block.
    NoteTextEdit editFor(int displayStart, int displayEnd) const;
    // The displayed range of a note range (each end snapped as `toDisplay` does).
    std::pair<int, int> toDisplayRange(int noteStart, int noteEnd) const;

private:
    int runIndexAtDisplay(int display) const;
    int runIndexAtNote(int note) const;

    QString _display;
    int _noteLength = 0;
    std::vector<NoteDisplayRun> _runs;
};

// Applies an edit; the new text and where the inserted text ends in it.
std::pair<QString, int> applyNoteTextEdit(const QString& text, const NoteTextEdit& edit, const QString& insertion);

} // namespace kestrine
