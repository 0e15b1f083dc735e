#include "features/notes/domain/note_display_map.h"

#include <algorithm>

namespace kestrine {

namespace {

// Appends note text [from, to) as displayed: the "\r" of each "\r\n" becomes a zero-width space.
void noteDisplayAppend(QString& display, const QString& text, int from, int to)
{
    const int base = int(display.size());
    display.append(QStringView(text).sliced(from, to - from));
    for (qsizetype i = text.indexOf(QLatin1Char('\r'), from); i >= 0 && i < to;
         i = text.indexOf(QLatin1Char('\r'), i + 1)) {
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            display[base + (i - from)] = QChar(NoteDisplayMap::kHiddenReturn);
        }
    }
}

} // namespace

NoteDisplayMap NoteDisplayMap::build(const QString& noteText)
{
    NoteDisplayMap map;
    map._noteLength = int(noteText.size());
    map._display.reserve(noteText.size());
    int plainStart = 0;
    const auto flushPlain = [&](int end) {
        if (end <= plainStart) {
            return;
        }
        map._runs.push_back(NoteDisplayRun { .kind = NoteDisplayRun::Kind::Plain,
            .noteStart = plainStart,
            .noteEnd = end,
            .displayStart = int(map._display.size()),
            .displayLength = end - plainStart });
        noteDisplayAppend(map._display, noteText, plainStart, end);
    };
    qsizetype scan = 0;
    while (true) {
        const qsizetype open = noteText.indexOf(QLatin1Char('['), scan);
        if (open < 0) {
            break;
        }
        const std::optional<NoteAnchor> anchor = parseNoteAnchorAt(noteText, int(open));
        if (!anchor) {
            scan = open + 1;
            continue;
        }
        flushPlain(anchor->start);
        NoteDisplayRun run { .noteStart = anchor->start, .displayStart = int(map._display.size()) };
        switch (anchor->kind) {
        case NoteAnchor::Kind::LearningMarker:
            run.kind = NoteDisplayRun::Kind::Card;
            run.noteEnd = anchor->blockEnd;
            run.displayLength = 1;
            run.title = anchor->label;
            run.body = noteText.mid(anchor->end, anchor->blockEnd - anchor->end);
            run.markerNumber = anchor->markerNumber;
            map._display.append(QChar(kCardCharacter));
            break;
        case NoteAnchor::Kind::LearningSpan:
        case NoteAnchor::Kind::Annotation:
            run.kind = anchor->kind == NoteAnchor::Kind::LearningSpan ? NoteDisplayRun::Kind::Span
                                                                      : NoteDisplayRun::Kind::Annotation;
            run.noteEnd = anchor->end;
            run.displayLength = int(anchor->label.size());
            if (anchor->kind == NoteAnchor::Kind::LearningSpan) {
                run.markerType = noteMarkerTypeFromKey(anchor->key);
            }
            noteDisplayAppend(map._display, noteText, run.labelStart(), run.labelStart() + run.displayLength);
            break;
        }
        map._runs.push_back(std::move(run));
        plainStart = map._runs.back().noteEnd;
        scan = plainStart;
    }
    flushPlain(map._noteLength);
    return map;
}

int NoteDisplayMap::runIndexAtDisplay(int display) const
{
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
        return run.displayStart + std::clamp(note - run.labelStart(), 0, run.displayLength);
    case NoteDisplayRun::Kind::Card:
        return 2 * (note - run.noteStart) <= run.noteEnd - run.noteStart ? run.displayStart : run.displayEnd();
    }
    return run.displayStart;
}

std::pair<int, int> NoteDisplayMap::toDisplayRange(int noteStart, int noteEnd) const
{
    return { toDisplay(noteStart), toDisplay(noteEnd) };
}

NoteTextEdit NoteDisplayMap::editFor(int displayStart, int displayEnd) const
{
    const int size = int(_display.size());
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
                add(run.labelStart() + a, run.labelStart() + b);
            }
            break;
        }
    }
    if (!edit.removals.empty()) {
        edit.insertAt = edit.removals.front().first;
    }
    return edit;
}

std::pair<QString, int> applyNoteTextEdit(const QString& text, const NoteTextEdit& edit, const QString& insertion)
{
    QString result = text;
    int insertAt = edit.insertAt;
    for (auto it = edit.removals.rbegin(); it != edit.removals.rend(); ++it) {
        result.remove(it->first, it->second - it->first);
        if (it->first < insertAt) {
            insertAt -= std::min(insertAt, it->second) - it->first;
        }
    }
    insertAt = std::clamp(insertAt, 0, int(result.size()));
    result.insert(insertAt, insertion);
    return { result, insertAt + int(insertion.size()) };
}

} // namespace kestrine
