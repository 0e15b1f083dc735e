// Building the display map from a note text, in whole or again after a change. Both run the same
// scan; an update starts it where the change can first matter and stops it where it meets the old
// runs again, so a keystroke costs about the paragraph it lands in, not the note.
#include "features/notes/domain/note_display_map.h"

#include <QStringView>

#include <algorithm>

namespace kestrine {

namespace {

using NoteMissedAnchor = NoteDisplayMap::MissedAnchor;

// Appends note text [from, to) as displayed: the "\r" of each "\r\n" becomes a zero-width space.
void noteDisplayAppend(QString& display, const QString& text, int from, int to)
{
    const qsizetype base = display.size();
    display.append(QStringView(text).sliced(from, to - from));
    for (qsizetype i = text.indexOf(QLatin1Char('\r'), from); i >= 0 && i < to;
         i = text.indexOf(QLatin1Char('\r'), i + 1)) {
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            display[base + (i - from)] = QChar(NoteDisplayMap::kHiddenReturn);
        }
    }
}

// The scan over a note text from some starting state: the plain stretch that is open (where it
// began in the note and in the display) and how far its characters are already displayed. It
// collects the runs, the displayed characters and the missed anchors it finds.
class NoteDisplayScanner final {
public:
    NoteDisplayScanner(const QString& text, int plainStart, int plainDisplayStart, int shownUntil)
        : _text(text)
        , _plainStart(plainStart)
        , _plainDisplayStart(plainDisplayStart)
        , _shownUntil(shownUntil)
        , _displayBase(plainDisplayStart + (shownUntil - plainStart))
        , _anchors(text)
    {
    }

    int plainStart() const { return _plainStart; }
    std::vector<NoteDisplayRun>& runs() { return _runs; }
    QString& chars() { return _chars; }
    std::vector<NoteMissedAnchor>& missed() { return _missed; }

    // Ends the open plain stretch at `end`, displaying its characters up to `shownUntil` (the rest
    // is displayed already, by runs kept from before).
    void closePlain(int end, int shownUntil)
    {
        if (shownUntil > _shownUntil) {
            noteDisplayAppend(_chars, _text, _shownUntil, shownUntil);
            _shownUntil = shownUntil;
        }
        if (end > _plainStart) {
            _runs.push_back(NoteDisplayRun { .kind = NoteDisplayRun::Kind::Plain,
                .noteStart = _plainStart,
                .noteEnd = end,
                .displayStart = _plainDisplayStart,
                .displayLength = end - _plainStart,
                .decidedEnd = end });
        }
    }

    // Tries the "[" at `open`; the position the scan goes on from.
    int tryAt(int open)
    {
        int readEnd = 0;
        const std::optional<NoteAnchor> anchor = _anchors.at(open, &readEnd);
        if (!anchor) {
            // Reading into the text's end: text added there could complete the anchor.
            _missed.push_back({ open, readEnd > _text.size() ? NoteDisplayMap::kTextEnd : readEnd });
            return open + 1;
        }
        closePlain(open, open);
        NoteDisplayRun run { .noteStart = open, .displayStart = displayPosition() };
        switch (anchor->kind) {
        case NoteAnchor::Kind::LearningMarker:
            run.kind = NoteDisplayRun::Kind::Card;
            run.noteEnd = anchor->blockEnd;
            run.displayLength = 1;
            run.title = anchor->label;
            run.body = _text.mid(anchor->end, anchor->blockEnd - anchor->end);
            run.markerNumber = anchor->markerNumber;
            // The block ends at a blank line, which a change right after it can move.
            run.decidedEnd = anchor->blockEnd >= _text.size() ? NoteDisplayMap::kTextEnd : anchor->blockEnd + 2;
            _chars.append(QChar(NoteDisplayMap::kCardCharacter));
            break;
        case NoteAnchor::Kind::LearningSpan:
        case NoteAnchor::Kind::Annotation:
            run.kind = anchor->kind == NoteAnchor::Kind::LearningSpan ? NoteDisplayRun::Kind::Span
                                                                      : NoteDisplayRun::Kind::Annotation;
            run.noteEnd = anchor->end;
            run.displayLength = int(anchor->label.size());
            run.decidedEnd = anchor->end;
            if (anchor->kind == NoteAnchor::Kind::LearningSpan) {
                run.markerType = noteMarkerTypeFromKey(anchor->key);
            }
            noteDisplayAppend(_chars, _text, run.labelStart(), run.labelStart() + run.displayLength);
            break;
        }
        _runs.push_back(std::move(run));
        _plainStart = _runs.back().noteEnd;
        _shownUntil = _plainStart;
        _plainDisplayStart = displayPosition();
        return _plainStart;
    }

private:
    int displayPosition() const { return _displayBase + int(_chars.size()); }

    const QString& _text;
    int _plainStart;
    int _plainDisplayStart;
    int _shownUntil;
    int _displayBase;
    NoteAnchorReader _anchors;
    std::vector<NoteDisplayRun> _runs;
    QString _chars;
    std::vector<NoteMissedAnchor> _missed;
};

bool noteDisplaySameLook(const NoteDisplayRun& a, const NoteDisplayRun& b)
{
    if (a.kind != b.kind || a.markerType != b.markerType) {
        return false;
    }
    return a.kind != NoteDisplayRun::Kind::Card || (a.title == b.title && a.body == b.body);
}

// Two displayed stretches that start at the same place `base` (the old and the new one, with the
// runs that cover them): how many leading characters look the same.
int noteDisplaySameHead(QStringView before, const NoteDisplayRun* a, const NoteDisplayRun* aEnd, QStringView after,
    const NoteDisplayRun* b, const NoteDisplayRun* bEnd, int base)
{
    const qsizetype limit = std::min(before.size(), after.size());
    const int chars = int(std::mismatch(before.begin(), before.begin() + limit, after.begin()).first - before.begin());
    int position = base;
    while (position < base + chars && a != aEnd && b != bEnd && noteDisplaySameLook(*a, *b)) {
        const int end = std::min(a->displayEnd(), b->displayEnd());
        position = end;
        a += a->displayEnd() == end ? 1 : 0;
        b += b->displayEnd() == end ? 1 : 0;
    }
    int head = std::min(chars, position - base);
    if (head > 0 && before[head - 1].isHighSurrogate()) {
        --head;
    }
    return head;
}

// The same from the ends (`beforeEnd`, `afterEnd`: where each stretch ends in its display), leaving
// the first `head` characters alone.
int noteDisplaySameTail(QStringView before, const NoteDisplayRun* a, const NoteDisplayRun* aEnd, int beforeEnd,
    QStringView after, const NoteDisplayRun* b, const NoteDisplayRun* bEnd, int afterEnd, int head)
{
    const qsizetype limit = std::min(before.size(), after.size()) - head;
    const int chars
        = int(std::mismatch(before.rbegin(), before.rbegin() + limit, after.rbegin()).first - before.rbegin());
    int distance = 0;
    while (distance < chars && a != aEnd && b != bEnd && noteDisplaySameLook(aEnd[-1], bEnd[-1])) {
        const int fromEndA = beforeEnd - aEnd[-1].displayStart;
        const int fromEndB = afterEnd - bEnd[-1].displayStart;
        const int end = std::min(fromEndA, fromEndB);
        distance = end;
        aEnd -= fromEndA == end ? 1 : 0;
        bEnd -= fromEndB == end ? 1 : 0;
    }
    int tail = std::min(chars, distance);
    if (tail > 0 && before[before.size() - tail].isLowSurrogate()) {
        --tail;
    }
    return tail;
}

int noteDisplayShifted(int position, int delta)
{
    return position == NoteDisplayMap::kTextEnd ? position : position + delta;
}

} // namespace

NoteDisplayMap NoteDisplayMap::build(const QString& noteText)
{
    NoteDisplayMap map;
    map._noteLength = int(noteText.size());
    NoteDisplayScanner scanner(noteText, 0, 0, 0);
    scanner.chars().reserve(noteText.size());
    qsizetype open = noteText.indexOf(QLatin1Char('['));
    while (open >= 0) {
        open = noteText.indexOf(QLatin1Char('['), scanner.tryAt(int(open)));
    }
    scanner.closePlain(map._noteLength, map._noteLength);
    map._display = std::move(scanner.chars());
    map._runs = std::move(scanner.runs());
    map._missed = std::move(scanner.missed());
    return map;
}

NoteDisplayChange NoteDisplayMap::update(const QString& noteText, NoteTextChange change)
{
    const int changeStart = change.start;
    const int changeEndNew = change.start + change.inserted;
    const int delta = change.inserted - change.removed;
    const int newLength = int(noteText.size());
    if (change.start < 0 || change.removed < 0 || change.inserted < 0 || change.start + change.removed > _noteLength
        || newLength != _noteLength + delta) {
        // Not a change of this map's text: build it afresh rather than guess.
        const int oldEnd = int(_display.size());
        *this = build(noteText);
        return { 0, oldEnd, int(_display.size()) };
    }

    // Keep the runs before the change that nothing in it decides; the plain stretch they end in
    // (or the one holding the change) is scanned again from its first "[" the change may decide.
    size_t kept = size_t(std::partition_point(_runs.begin(), _runs.end(), [changeStart](const NoteDisplayRun& run) {
        return run.noteEnd <= changeStart;
    }) - _runs.begin());
    while (kept > 0) {
        const NoteDisplayRun& last = _runs[kept - 1];
        if (last.decidedEnd <= changeStart && last.kind != NoteDisplayRun::Kind::Plain) {
            break;
        }
        --kept;
    }
    const int plainStart = kept > 0 ? _runs[kept - 1].noteEnd : 0;
    const int plainDisplayStart = kept > 0 ? _runs[kept - 1].displayEnd() : 0;
    int from = plainStart;
    auto missedFrom = std::lower_bound(_missed.begin(), _missed.end(), plainStart,
        [](const NoteMissedAnchor& missed, int position) { return missed.position < position; });
    if (kept < _runs.size() && _runs[kept].kind == NoteDisplayRun::Kind::Plain) {
        const NoteDisplayRun& plain = _runs[kept];
        from = std::min(plain.noteEnd, changeStart);
        for (; missedFrom != _missed.end() && missedFrom->position < from; ++missedFrom) {
            if (missedFrom->decidedEnd > changeStart) {
                from = missedFrom->position;
                break;
            }
        }
        // A "\r" just before shows by what follows it.
        if (from > plainStart && noteText[from - 1] == QLatin1Char('\r')) {
            --from;
        }
    }
    const int displayFrom = plainDisplayStart + (from - plainStart);

    // Scan on until the scan is back in step with the old runs: looking for the next "[" at a place
    // after the change where the old scan looked for one too.
    NoteDisplayScanner scanner(noteText, plainStart, plainDisplayStart, from);
    size_t suffixFrom = _runs.size();
    int displayTo = int(_display.size());
    int oldResume = _noteLength;
    int scan = from;
    while (true) {
        const int meet = std::max(scan, changeEndNew);
        if (meet <= newLength && !QStringView(noteText).sliced(scan, meet - scan).contains(QLatin1Char('['))) {
            const int oldMeet = meet - delta;
            if (oldMeet >= _noteLength) {
                scanner.closePlain(newLength, newLength);
                break;
            }
            const int index = runIndexAtNote(oldMeet);
            const NoteDisplayRun& run = _runs[size_t(index)];
            if (run.kind == NoteDisplayRun::Kind::Plain) {
                scanner.closePlain(run.noteEnd + delta, meet);
                suffixFrom = size_t(index) + 1;
                displayTo = run.displayStart + (oldMeet - run.noteStart);
                oldResume = oldMeet;
                break;
            }
            if (run.noteStart == oldMeet) {
                scanner.closePlain(meet, meet);
                suffixFrom = size_t(index);
                displayTo = run.displayStart;
                oldResume = oldMeet;
                break;
            }
        }
        const qsizetype open = noteText.indexOf(QLatin1Char('['), scan);
        if (open < 0) {
            scanner.closePlain(newLength, newLength);
            break;
        }
        scan = scanner.tryAt(int(open));
    }

    // The smallest displayed stretch that changed, by characters and look.
    std::vector<NoteDisplayRun>& fresh = scanner.runs();
    const QString& chars = scanner.chars();
    const QStringView before = QStringView(_display).sliced(displayFrom, displayTo - displayFrom);
    const NoteDisplayRun* oldRuns = _runs.data();
    const int head = noteDisplaySameHead(
        before, oldRuns + kept, oldRuns + suffixFrom, chars, fresh.data(), fresh.data() + fresh.size(), displayFrom);
    const int tail = noteDisplaySameTail(before, oldRuns + kept, oldRuns + suffixFrom, displayTo, chars, fresh.data(),
        fresh.data() + fresh.size(), displayFrom + int(chars.size()), head);
    const NoteDisplayChange shown { displayFrom + head, displayTo - tail, displayFrom + int(chars.size()) - tail };

    // Splice: the rescanned runs and characters in, the old ones after the meeting point shifted.
    const int displayDelta = int(chars.size()) - (displayTo - displayFrom);
    for (size_t i = suffixFrom; i < _runs.size(); ++i) {
        NoteDisplayRun& run = _runs[i];
        run.noteStart += delta;
        run.noteEnd += delta;
        run.decidedEnd = noteDisplayShifted(run.decidedEnd, delta);
        run.displayStart += displayDelta;
    }
    _runs.erase(_runs.begin() + std::ptrdiff_t(kept), _runs.begin() + std::ptrdiff_t(suffixFrom));
    _runs.insert(_runs.begin() + std::ptrdiff_t(kept), std::make_move_iterator(fresh.begin()),
        std::make_move_iterator(fresh.end()));

    const auto missedTo = std::lower_bound(missedFrom, _missed.end(), oldResume,
        [](const NoteMissedAnchor& missed, int position) { return missed.position < position; });
    for (auto it = missedTo; it != _missed.end(); ++it) {
        it->position += delta;
        it->decidedEnd = noteDisplayShifted(it->decidedEnd, delta);
    }
    const auto erased = _missed.erase(missedFrom, missedTo);
    _missed.insert(erased, scanner.missed().begin(), scanner.missed().end());

    _display.replace(displayFrom, displayTo - displayFrom, chars);
    _noteLength = newLength;
    return shown;
}

} // namespace kestrine
