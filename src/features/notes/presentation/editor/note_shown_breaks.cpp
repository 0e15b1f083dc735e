#include "features/notes/presentation/editor/note_shown_breaks.h"

#include "core/text/shown_breaks.h"

#include <algorithm>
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

// The entries of `list` within [paragraphStart, paragraphEnd - delta) of the text before a change of
// displayed [start, oldEnd) to [start, oldEnd + delta), in the positions after it; those inside the
// changed text left out.
std::vector<int> noteKeptAround(
    const std::vector<int>& list, int paragraphStart, int paragraphEnd, int start, int oldEnd, int delta)
{
    std::vector<int> kept;
    for (auto it = std::lower_bound(list.cbegin(), list.cend(), paragraphStart);
         it != list.cend() && *it < paragraphEnd - delta; ++it) {
        if (*it < start) {
            kept.push_back(*it);
        } else if (*it >= oldEnd) {
            kept.push_back(*it + delta);
        }
    }
    return kept;
}

// `list` with its entries in [paragraphStart, paragraphEnd - delta) (positions before the change)
// replaced by `fresh`, and those after shifted by `delta`.
std::vector<int> noteSpliced(
    const std::vector<int>& list, const std::vector<int>& fresh, int paragraphStart, int paragraphEnd, int delta)
{
    std::vector<int> spliced;
    spliced.reserve(list.size() + fresh.size());
    const auto first = std::lower_bound(list.cbegin(), list.cend(), paragraphStart);
    spliced.insert(spliced.end(), list.cbegin(), first);
    spliced.insert(spliced.end(), fresh.cbegin(), fresh.cend());
    for (auto it = std::lower_bound(first, list.cend(), paragraphEnd - delta); it != list.cend(); ++it) {
        spliced.push_back(*it + delta);
    }
    return spliced;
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
    const int paragraphStart = int(display.sliced(0, start).lastIndexOf(QLatin1Char('\n'))) + 1;
    const qsizetype next = display.indexOf(QLatin1Char('\n'), newEnd);
    const int paragraphEnd = next < 0 ? size : int(next);

    // The paragraph's breaks and cuts before the change, in the new text's positions, against those
    // of the paragraph now; the displayed stretch to show again covers the change and every one that
    // differs.
    std::vector<int> fresh;
    std::vector<int> freshCuts;
    noteBreaksOf(display, paragraphStart, paragraphEnd, fresh, freshCuts);
    int from = start;
    int to = newEnd;
    noteWidenToDifferences(
        noteKeptAround(_breaks, paragraphStart, paragraphEnd, start, oldEnd, delta), fresh, from, to);
    noteWidenToDifferences(
        noteKeptAround(_cuts, paragraphStart, paragraphEnd, start, oldEnd, delta), freshCuts, from, to);
    Change change { .from = from, .oldTo = to - delta, .newTo = to, .documentFrom = 0, .documentTo = 0 };
    change.documentFrom = character(change.from);
    change.documentTo = character(change.oldTo);

    _breaks = noteSpliced(_breaks, fresh, paragraphStart, paragraphEnd, delta);
    _cuts = noteSpliced(_cuts, freshCuts, paragraphStart, paragraphEnd, delta);
    return change;
}

} // namespace kestrine
