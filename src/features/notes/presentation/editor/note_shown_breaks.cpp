#include "features/notes/presentation/editor/note_shown_breaks.h"

#include "core/text/shown_breaks.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace kestrine {

namespace {

// The breaks and the cuts of displayed [from, to), a stretch of whole paragraphs, appended: a cut
// where a zero-width space would be takes its place.
void noteBreaksOf(QStringView display, int from, int to, std::vector<int>& breaks, std::vector<int>& cuts)
{
    if (to - from <= kLongestUnbrokenRun) {
        return;
    }
    const QStringView stretch = display.sliced(from, to - from);
    const size_t firstCut = cuts.size();
    for (const qsizetype at : shownBlockCuts(stretch)) {
        cuts.push_back(from + int(at));
    }
    auto cut = cuts.cbegin() + qsizetype(firstCut);
    for (const ShownBreakRun& run : shownBreakRuns(stretch)) {
        for (const qsizetype at : run.breaks) {
            const int position = from + int(at);
            for (; cut != cuts.cend() && *cut < position; ++cut) {
                breaks.push_back(*cut);
            }
            if (cut == cuts.cend() || *cut != position) {
                breaks.push_back(position);
            }
        }
    }
    breaks.insert(breaks.end(), cut, cuts.cend());
}

// The stretch [from, to) of displayed positions (in the text after a change) that covers every
// entry in which `old` and `fresh` differ, widened from the given one.
void noteWidenToDifferences(const std::vector<int>& old, const std::vector<int>& fresh, int& from, int& to)
{
    size_t head = 0;
    while (head < old.size() && head < fresh.size() && old[head] == fresh[head]) {
        ++head;
    }
    size_t oldTail = old.size();
    size_t freshTail = fresh.size();
    while (oldTail > head && freshTail > head && old[oldTail - 1] == fresh[freshTail - 1]) {
        --oldTail;
        --freshTail;
    }
    for (const auto& [list, first, last] : { std::tuple(&old, head, oldTail), std::tuple(&fresh, head, freshTail) }) {
        if (first < last) {
            from = std::min(from, (*list)[first]);
            to = std::max(to, (*list)[last - 1] + 1);
        }
    }
}

// `list` in the positions after displayed [start, oldEnd) became [start, oldEnd + delta): the entries
// inside the changed text left out, those after it moved.
std::vector<int> noteShifted(const std::vector<int>& list, int start, int oldEnd, int delta)
{
    std::vector<int> shifted;
    shifted.reserve(list.size());
    const auto changed = std::lower_bound(list.cbegin(), list.cend(), start);
    shifted.insert(shifted.end(), list.cbegin(), changed);
    for (auto it = std::lower_bound(changed, list.cend(), oldEnd); it != list.cend(); ++it) {
        shifted.push_back(*it + delta);
    }
    return shifted;
}

// `list` with its entries in [from, to) replaced by `fresh` (ascending, inside it).
std::vector<int> noteReplaced(const std::vector<int>& list, const std::vector<int>& fresh, int from, int to)
{
    std::vector<int> replaced;
    replaced.reserve(list.size() + fresh.size());
    const auto first = std::lower_bound(list.cbegin(), list.cend(), from);
    replaced.insert(replaced.end(), list.cbegin(), first);
    replaced.insert(replaced.end(), fresh.cbegin(), fresh.cend());
    replaced.insert(replaced.end(), std::lower_bound(first, list.cend(), to), list.cend());
    return replaced;
}

// `list` with its entries in [from, oldTo) (positions before a change) replaced by `fresh`, and those
// after moved by `delta`.
std::vector<int> noteSpliced(
    const std::vector<int>& list, const std::vector<int>& fresh, int from, int oldTo, int delta)
{
    std::vector<int> spliced;
    spliced.reserve(list.size() + fresh.size());
    const auto first = std::lower_bound(list.cbegin(), list.cend(), from);
    spliced.insert(spliced.end(), list.cbegin(), first);
    spliced.insert(spliced.end(), fresh.cbegin(), fresh.cend());
    for (auto it = std::lower_bound(first, list.cend(), oldTo); it != list.cend(); ++it) {
        spliced.push_back(*it + delta);
    }
    return spliced;
}

// The ascending union of two ascending lists.
std::vector<int> noteMerged(const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<int> merged;
    merged.reserve(a.size() + b.size());
    std::set_union(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(merged));
    return merged;
}

} // namespace

NoteShownBreaks NoteShownBreaks::of(QStringView display)
{
    NoteShownBreaks breaks;
    noteBreaksOf(display, 0, int(display.size()), breaks._breaks, breaks._cuts);
    return breaks;
}

int NoteShownBreaks::before(int display) const
{
    return int(std::lower_bound(_breaks.cbegin(), _breaks.cend(), display) - _breaks.cbegin());
}

int NoteShownBreaks::character(int display) const
{
    return display + before(display);
}

int NoteShownBreaks::caret(int display) const
{
    return display + int(std::upper_bound(_breaks.cbegin(), _breaks.cend(), display) - _breaks.cbegin());
}

int NoteShownBreaks::toDisplay(int document) const
{
    // The k-th break stands at document position breaks[k] + k.
    int low = 0;
    int high = int(_breaks.size());
    while (low < high) {
        const int middle = (low + high) / 2;
        if (_breaks[size_t(middle)] + middle < document) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return document - low;
}

bool NoteShownBreaks::beforeBreak(int document) const
{
    const int display = toDisplay(document);
    return std::binary_search(_breaks.cbegin(), _breaks.cend(), display) && character(display) == document;
}

QString NoteShownBreaks::shown(QStringView display, int from, int to) const
{
    QString text;
    const int first = before(from);
    const int last = before(to);
    text.reserve(to - from + last - first);
    int at = from;
    auto cut = std::lower_bound(_cuts.cbegin(), _cuts.cend(), from);
    for (int k = first; k < last; ++k) {
        const int brk = _breaks[size_t(k)];
        const bool isCut = cut != _cuts.cend() && *cut == brk;
        cut += isCut ? 1 : 0;
        text.append(display.sliced(at, brk - at)).append(isCut ? QChar::ParagraphSeparator : QChar(kShownBreak));
        at = brk;
    }
    text.append(display.sliced(at, to - at));
    return text;
}

NoteShownBreaks::Change NoteShownBreaks::update(QStringView display, int start, int oldEnd, int newEnd)
{
    const int delta = newEnd - oldEnd;
    const int size = int(display.size());

    // The block the change lands in, between the cuts around it (or line breaks).
    const auto cutAfterChange = std::lower_bound(_cuts.cbegin(), _cuts.cend(), oldEnd);
    const auto cutAtChange = std::lower_bound(_cuts.cbegin(), _cuts.cend(), start);
    const int cutBefore = cutAtChange == _cuts.cbegin() ? 0 : *(cutAtChange - 1);
    const int cutAfter = cutAfterChange == _cuts.cend() ? size : *cutAfterChange + delta;
    const qsizetype lineStart = display.sliced(cutBefore, start - cutBefore).lastIndexOf(QLatin1Char('\n'));
    const int blockFrom = lineStart < 0 ? cutBefore : cutBefore + int(lineStart) + 1;
    const qsizetype lineEnd = display.sliced(newEnd, cutAfter - newEnd).indexOf(QLatin1Char('\n'));
    const int blockTo = lineEnd < 0 ? cutAfter : newEnd + int(lineEnd);

    // The zero-width breaks: those farther than kLongestUnbrokenRun from the change stay with the
    // characters they stood before, so a key moves none of a long run's other breaks; those near it
    // are placed anew, on the runs found in a window wide enough to tell whether a run near the
    // change is longer than kLongestUnbrokenRun. Where old and new breaks meet, two stand at most a
    // few graphemes closer than elsewhere, or a stretch of a run that was short goes without breaks
    // for at most kLongestUnbrokenRun units.
    const int near = int(kLongestUnbrokenRun);
    const int context = int(kLongestUnbrokenRun) + 64;
    const int nearFrom = std::max(0, start - near);
    const int nearTo = std::min(size, newEnd + near);
    const int seenFrom = std::max(0, nearFrom - context);
    const int seenTo = std::min(size, nearTo + context);
    std::vector<int> fresh;
    for (const ShownBreakRun& run : shownBreakRuns(display.sliced(seenFrom, seenTo - seenFrom))) {
        for (const qsizetype at : run.breaks) {
            const int position = seenFrom + int(at);
            if (position >= nearFrom && position < nearTo) {
                fresh.push_back(position);
            }
        }
    }

    // Only the entries of the stretch around the change and its block are looked at (a key costs
    // what its neighbourhood costs, not the note's breaks), in the positions after the change.
    const int regionFrom = std::min(nearFrom, blockFrom);
    const int regionTo = std::max(nearTo, blockTo);
    const auto local = [&](const std::vector<int>& list) {
        const auto first = std::lower_bound(list.cbegin(), list.cend(), regionFrom);
        const auto last = std::lower_bound(first, list.cend(), regionTo - delta);
        return noteShifted(std::vector<int>(first, last), start, oldEnd, delta);
    };
    const std::vector<int> oldBreaks = local(_breaks);
    const std::vector<int> oldCuts = local(_cuts);
    std::vector<int> spaces;
    std::set_difference(
        oldBreaks.cbegin(), oldBreaks.cend(), oldCuts.cbegin(), oldCuts.cend(), std::back_inserter(spaces));
    spaces = noteReplaced(spaces, fresh, nearFrom, nearTo);

    // The cuts: the blocks around the change keep theirs; the block the change lands in is cut anew
    // only once it grows past the longest block a cut leaves, so typing adds a block each few hundred
    // characters at the most and moves no other cut.
    std::vector<int> cuts = oldCuts;
    if (blockTo - blockFrom > kLongestShownBlock + 2 * kLongestUnbrokenRun) {
        std::vector<int> added;
        qsizetype length = 0;
        for (int i = blockFrom; i < blockTo; ++i) {
            if (continuesShownBlock(length, display, i)) {
                added.push_back(i);
                length = 0;
            }
            length = startsShownBlock(display[i]) ? 0 : length + 1;
        }
        cuts = noteMerged(cuts, added);
    }

    // The stretch to show again covers the change and every break or cut that came, went or changed
    // its kind.
    const std::vector<int> breaks = noteMerged(spaces, cuts);
    int from = start;
    int to = newEnd;
    noteWidenToDifferences(oldBreaks, breaks, from, to);
    noteWidenToDifferences(oldCuts, cuts, from, to);
    Change change { .from = from, .oldTo = to - delta, .newTo = to, .documentFrom = 0, .documentTo = 0 };
    change.documentFrom = character(change.from);
    change.documentTo = character(change.oldTo);
    _breaks = noteSpliced(_breaks, breaks, regionFrom, regionTo - delta, delta);
    _cuts = noteSpliced(_cuts, cuts, regionFrom, regionTo - delta, delta);
    return change;
}

} // namespace kestrine
