#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace kestrine {

// Where the edit field's document holds shown breaks (core/text/shown_breaks.h) in the text it
// displays for a note: the displayed text's long runs without a break opportunity get a zero-width
// space every few graphemes (kShownBreakEvery), so Qt lays them out in linear time, and a long
// paragraph goes on in a new block every kLongestShownBlock units or so (a cut: a paragraph
// separator in the document), so Qt lays it out a block at a time. Nothing else sees them: the field
// maps its document's positions through this to displayed positions (and through its display map to
// the note text), and copies the note text.
//
// A break (a zero-width space or a cut) before displayed character d belongs to that character. Its
// document position is `character(d)`; the caret at displayed position d stands after it
// (`caret(d)`), so the position just before a break is one the field never keeps.
class NoteShownBreaks final {
public:
    static NoteShownBreaks of(QStringView display);

    // What an update changed: displayed [from, oldTo) of the text before it (document [documentFrom,
    // documentTo) before it) became displayed [from, newTo) of the text after it.
    struct Change {
        int from = 0;
        int oldTo = 0;
        int newTo = 0;
        int documentFrom = 0;
        int documentTo = 0;
    };
    // After displayed [start, oldEnd) became [start, newEnd) of `display`, the displayed text now:
    // the breaks and cuts of the paragraph around the change are found anew, the others kept. The
    // change covers the changed text and every break or cut that came, went or changed its kind.
    Change update(QStringView display, int start, int oldEnd, int newEnd);

    int character(int display) const;
    int caret(int display) const;
    // The displayed position a document position stands for (before or after a break, the same).
    int toDisplay(int document) const;
    // Whether a shown break follows the document position (a place the caret is not kept at).
    bool beforeBreak(int document) const;
    // Displayed [from, to) as the document shows it: the breaks before its characters put in.
    QString shown(QStringView display, int from, int to) const;
    const std::vector<int>& breaks() const { return _breaks; }
    // The breaks that are cuts, a part of `breaks()`.
    const std::vector<int>& cuts() const { return _cuts; }

private:
    // Breaks before `display`.
    int before(int display) const;

    std::vector<int> _breaks;
    std::vector<int> _cuts;
};

} // namespace kestrine
