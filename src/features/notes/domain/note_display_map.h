#pragma once

#include "features/notes/domain/note_markdown_dialect.h"

#include <QString>

#include <limits>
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
    // Anchors and cards: where the note text that decided the run ends (exclusive): the link's end;
    // for a card the end of the blank line that closes its block, `NoteDisplayMap::kTextEnd` when
    // the block runs to the text's end. Plain runs: their end.
    int decidedEnd = 0;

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

// One stretch of a text replaced: `removed` code units at `start` became `inserted` code units;
// everything before `start` and after the stretch is the same in both texts.
struct NoteTextChange {
    int start = 0;
    int removed = 0;
    int inserted = 0;
    bool operator==(const NoteTextChange&) const = default;
};

// The stretch that differs between two texts (their common head and tail left out).
NoteTextChange noteTextChangeBetween(const QString& before, const QString& after);
// The stretch an edit replaces when `insertedLength` code units are inserted.
NoteTextChange noteTextChangeOf(const NoteTextEdit& edit, int insertedLength);

// What an update changed in the displayed text: [start, oldEnd) of the old displayed text became
// [start, newEnd) of the new one; the characters and the look of everything else stayed.
struct NoteDisplayChange {
    int start = 0;
    int oldEnd = 0;
    int newEnd = 0;
    bool operator==(const NoteDisplayChange&) const = default;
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
    // A `decidedEnd` that depends on where the text ends.
    static constexpr int kTextEnd = std::numeric_limits<int>::max();

    // A "[" of a plain stretch that begins no anchor, and where the text that decided so ends
    // (`kTextEnd` when the text's end took part).
    struct MissedAnchor {
        int position = 0;
        int decidedEnd = 0;
        bool operator==(const MissedAnchor&) const = default;
    };

    NoteDisplayMap() = default;
    static NoteDisplayMap build(const QString& noteText);
    // Brings the map of the text before `change` up to `noteText`, the text after it. Only the part
    // the change can affect is scanned again: the runs before it whose deciding text ends before the
    // change are kept, the scan stops as soon as it is back in step with the old runs after the
    // change, and those are kept and shifted. The result equals `build(noteText)`.
    NoteDisplayChange update(const QString& noteText, NoteTextChange change);

    const QString& displayText() const { return _display; }
    int noteLength() const { return _noteLength; }
    const std::vector<NoteDisplayRun>& runs() const { return _runs; }
    const std::vector<MissedAnchor>& missedAnchors() const { return _missed; }
    bool operator==(const NoteDisplayMap&) const = default;

    int toNote(int display) const;
    int toDisplay(int note) const;
    // The run shown at a displayed position (none at the end).
    const NoteDisplayRun* runAtDisplay(int display) const;
    // Its index in `runs()`, -1 at the end.
    int runIndexAtDisplay(int display) const;
    // The change of the note text that replacing displayed [start, end) stands for. Every run the
    // range touches loses what of it is selected: plain characters, label characters (a label
    // selected whole takes its link along), a card its whole block.
    NoteTextEdit editFor(int displayStart, int displayEnd) const;
    // The displayed range of a note range (each end snapped as `toDisplay` does).
    std::pair<int, int> toDisplayRange(int noteStart, int noteEnd) const;

private:
    int runIndexAtNote(int note) const;

    QString _display;
    int _noteLength = 0;
    std::vector<NoteDisplayRun> _runs;
    std::vector<MissedAnchor> _missed;
};

// Applies an edit; the new text and where the inserted text ends in it.
std::pair<QString, int> applyNoteTextEdit(const QString& text, const NoteTextEdit& edit, const QString& insertion);

} // namespace kestrine
