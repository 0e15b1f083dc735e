#include "features/notes/presentation/editor/note_shown_breaks.h"

#include "core/text/shown_breaks.h"

#include <algorithm>
#include <tuple>

namespace kestrine {

namespace {

// The breaks of displayed [from, to), a stretch of whole paragraphs.
void noteBreaksOf(QStringView display, int from, int to, std::vector<int>& out)
{
    if (to - from <= kLongestUnbrokenRun) {
        return;
    }
    for (const ShownBreakRun& run : shownBreakRuns(display.sliced(from, to - from))) {
        for (const qsizetype at : run.breaks) {
            out.push_back(from + int(at));
        }
    }
}

} // namespace

NoteShownBreaks NoteShownBreaks::of(QStringView display)
{
    NoteShownBreaks breaks;
    noteBreaksOf(display, 0, int(display.size()), breaks._breaks);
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
    for (int k = first; k < last; ++k) {
        const int brk = _breaks[size_t(k)];
        text.append(display.sliced(at, brk - at)).append(QChar(kShownBreak));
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

    // The paragraph's breaks before the change, in the new text's positions, and after it.
    std::vector<int> old;
    for (auto it = std::lower_bound(_breaks.cbegin(), _breaks.cend(), paragraphStart);
         it != _breaks.cend() && *it < paragraphEnd - delta; ++it) {
        if (*it < start) {
            old.push_back(*it);
        } else if (*it >= oldEnd) {
            old.push_back(*it + delta);
        }
    }
    std::vector<int> fresh;
    noteBreaksOf(display, paragraphStart, paragraphEnd, fresh);

    // The displayed stretch to show again: the change and every break that differs.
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
    int from = start;
    int to = newEnd;
    for (const auto& [list, first, last] : { std::tuple(&old, head, oldTail), std::tuple(&fresh, head, freshTail) }) {
        if (first < last) {
            from = std::min(from, (*list)[first]);
            to = std::max(to, (*list)[last - 1] + 1);
        }
    }
    Change change { .from = from, .oldTo = to - delta, .newTo = to, .documentFrom = 0, .documentTo = 0 };
    change.documentFrom = character(change.from);
    change.documentTo = character(change.oldTo);

    std::vector<int> breaks;
    breaks.reserve(_breaks.size() + fresh.size());
    const auto firstInParagraph = std::lower_bound(_breaks.cbegin(), _breaks.cend(), paragraphStart);
    breaks.insert(breaks.end(), _breaks.cbegin(), firstInParagraph);
    breaks.insert(breaks.end(), fresh.cbegin(), fresh.cend());
    for (auto it = std::lower_bound(firstInParagraph, _breaks.cend(), paragraphEnd - delta); it != _breaks.cend();
         ++it) {
        breaks.push_back(*it + delta);
    }
    _breaks = std::move(breaks);
    return change;
}

} // namespace kestrine
