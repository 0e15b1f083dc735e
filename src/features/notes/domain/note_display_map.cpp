/*
 * Converts positions between a note text and its displayed form, and turns edits made in the
 * display into edits of the note. Lookups are binary searches over `_runs`, so they rely on the
 * runs lying in order in both texts. An edit starts in `editFor` as a `NoteTextEdit`;
 * `applyNoteTextEdit` then produces the new text from it, while `noteTextChangeOf` reduces it to
 * the single stretch that `update` takes. `noteTextChangeBetween` gets such a stretch from two
 * texts when there is no edit to start from.
 */
#include "features/notes/domain/note_display_map.h"

#include <algorithm>

namespace kestrine {

int NoteDisplayMap::runIndexAtDisplay(int display) const
{
    // Finds the first run starting after `display`; the one before it is the only candidate. The
    // end check below gives -1 for a position at or past the end of the display.
    const auto it = std::upper_bound(_runs.begin(), _runs.end(), display,
        [](int value, const NoteDisplayRun& run) { return value < run.displayStart; });
    if (it == _runs.begin()) {
        return -1;
    }
    const int index = int(it - _runs.begin()) - 1;
    return display < _runs[size_t(index)].displayEnd() ? index : -1;
}

int NoteDisplayMap::runIndexAtNote(int note) const
{
    const auto it = std::upper_bound(
        _runs.begin(), _runs.end(), note, [](int value, const NoteDisplayRun& run) { return value < run.noteStart; });
    if (it == _runs.begin()) {
        return -1;
    }
    const int index = int(it - _runs.begin()) - 1;
    return note < _runs[size_t(index)].noteEnd ? index : -1;
}

const NoteDisplayRun* NoteDisplayMap::runAtDisplay(int display) const
{
    const int index = runIndexAtDisplay(display);
    // The pointer goes into `_runs`, so it must not be kept across an `update` or an assignment to
    // the map.
    return index < 0 ? nullptr : &_runs[size_t(index)];
}

int NoteDisplayMap::toNote(int display) const
{
    if (display <= 0) {
        return 0;
    }
    const NoteDisplayRun* run = runAtDisplay(display);
    if (!run) {
        return _noteLength;
    }
    const int offset = display - run->displayStart;
    switch (run->kind) {
    case NoteDisplayRun::Kind::Plain:
        return run->noteStart + offset;
    case NoteDisplayRun::Kind::Span:
    case NoteDisplayRun::Kind::Annotation:
        // With a link at note 10, offset 0 gives 10, in front of the "[", while offset 3 gives 11
        // + 3 = 14, inside the label.
        return offset == 0 ? run->noteStart : run->labelStart() + offset;
    case NoteDisplayRun::Kind::Card:
        return run->noteStart;
    }
    return run->noteStart;
}

int NoteDisplayMap::toDisplay(int note) const
{
    if (note <= 0) {
        return 0;
    }
    const int index = runIndexAtNote(note);
    if (index < 0) {
        return int(_display.size());
    }
    const NoteDisplayRun& run = _runs[size_t(index)];
    switch (run.kind) {
    case NoteDisplayRun::Kind::Plain:
        return run.displayStart + (note - run.noteStart);
    case NoteDisplayRun::Kind::Span:
    case NoteDisplayRun::Kind::Annotation:
        // For a link at 10 with a label of 4, note 10 gives -1, clamped to 0; 13 gives 2; 20, in
        // the link target, gives 9, clamped to 4.
        return run.displayStart + std::clamp(note - run.labelStart(), 0, run.displayLength);
    case NoteDisplayRun::Kind::Card:
        // Doubling avoids rounding: in a block 10 to 20, note 15 is a tie and goes to the start,
        // 16 to the end.
        return 2 * (note - run.noteStart) <= run.noteEnd - run.noteStart ? run.displayStart : run.displayEnd();
    }
    return run.displayStart;
}

std::pair<int, int> NoteDisplayMap::toDisplayRange(int noteStart, int noteEnd) const
{
    // A range wholly inside a link target comes back empty, as both ends snap to the label's end.
    return { toDisplay(noteStart), toDisplay(noteEnd) };
}

NoteTextEdit NoteDisplayMap::editFor(int displayStart, int displayEnd) const
{
    const int size = int(_display.size());
    // The ends may come in either order or lie outside the display.
    const int from = std::clamp(std::min(displayStart, displayEnd), 0, size);
    const int to = std::clamp(std::max(displayStart, displayEnd), 0, size);
    NoteTextEdit edit;
    edit.insertAt = toNote(from);
    if (from == to) {
        return edit;
    }
    const auto add = [&edit](int start, int end) {
        if (end <= start) {
            return;
        }
        // Touching ranges are merged: plain 5 to 10 followed by a whole link 10 to 30 becomes one
        // removal, 5 to 30.
        if (!edit.removals.empty() && edit.removals.back().second >= start) {
            edit.removals.back().second = std::max(edit.removals.back().second, end);
            return;
        }
        edit.removals.emplace_back(start, end);
    };
    for (int index = runIndexAtDisplay(from); index >= 0 && index < int(_runs.size()); ++index) {
        const NoteDisplayRun& run = _runs[size_t(index)];
        if (run.displayStart >= to) {
            break;
        }
        const int a = std::max(from, run.displayStart) - run.displayStart;
        const int b = std::min(to, run.displayEnd()) - run.displayStart;
        switch (run.kind) {
        case NoteDisplayRun::Kind::Plain:
            add(run.noteStart + a, run.noteStart + b);
            break;
        case NoteDisplayRun::Kind::Card:
            add(run.noteStart, run.noteEnd);
            break;
        case NoteDisplayRun::Kind::Span:
        case NoteDisplayRun::Kind::Annotation:
            if (a == 0 && b == run.displayLength) {
                add(run.noteStart, run.noteEnd);
            } else {
                // A partly selected label loses only those characters; its brackets and link
                // target stay, so it remains a link.
                add(run.labelStart() + a, run.labelStart() + b);
            }
            break;
        }
    }
    if (!edit.removals.empty()) {
        // Replacing the first two characters of a label at note 10 removes 11 to 13. `toNote` gave
        // 10, in front of the link; taking 11 keeps the replacement inside the label.
        edit.insertAt = edit.removals.front().first;
    }
    return edit;
}

NoteTextChange noteTextChangeBetween(const QString& before, const QString& after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    const auto head = std::mismatch(before.cbegin(), before.cbegin() + shorter, after.cbegin());
    const int start = int(head.first - before.cbegin());
    // The tail may use only what the head left over. For "aa" to "aaa" the head takes 2, so the
    // tail gets 0 and the result is 0 removed, 1 inserted; an overlap would make the counts
    // negative.
    const auto tail = std::mismatch(before.crbegin(), before.crbegin() + (shorter - start), after.crbegin());
    const int same = int(tail.first - before.crbegin());
    return { start, int(before.size()) - same - start, int(after.size()) - same - start };
}

NoteTextChange noteTextChangeOf(const NoteTextEdit& edit, int insertedLength)
{
    int start = edit.insertAt;
    int end = edit.insertAt;
    int removed = 0;
    for (const auto& [from, to] : edit.removals) {
        start = std::min(start, from);
        end = std::max(end, to);
        removed += to - from;
    }
    // Kept text between removals counts on both sides: removing 5 to 8 and 11 to 13 and inserting
    // 1 at 5 gives start 5, removed 8, inserted 8 - 5 + 1 = 4.
    return { start, end - start, end - start - removed + insertedLength };
}

std::pair<QString, int> applyNoteTextEdit(const QString& text, const NoteTextEdit& edit, const QString& insertion)
{
    // One pass into one buffer: a note is long and this runs on every key.
    const QStringView source(text);
    const int at = std::clamp(edit.insertAt, 0, int(text.size()));
    qsizetype removed = 0;
    for (const auto& [start, end] : edit.removals) {
        removed += end - start;
    }
    QString result;
    result.reserve(text.size() - removed + insertion.size());
    int caret = -1;
    // Keeps [from, to) of the text; the insertion goes in front of the first kept character at or
    // after `at` (a position inside a removal thus lands where the removal was).
    const auto keep = [&](int from, int to) {
        // A negative `caret` means the insertion is still due, so it happens once. With 2 to 4
        // removed and `at` 3, the piece 0 to 2 is passed over and the text goes in at the start of
        // the next piece, 4.
        if (caret < 0 && at <= to) {
            const int split = std::max(from, at);
            result.append(source.sliced(from, split - from));
            result.append(insertion);
            caret = int(result.size());
            result.append(source.sliced(split, to - split));
        } else {
            result.append(source.sliced(from, to - from));
        }
    };
    int from = 0;
    for (const auto& [start, end] : edit.removals) {
        keep(from, start);
        from = end;
    }
    // `at` is clamped to the text's length, so this last piece takes the insertion if no earlier
    // one did, even when the piece is empty.
    keep(from, int(text.size()));
    return { result, caret };
}

} // namespace kestrine
