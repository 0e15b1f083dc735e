/*
 * Tracks where formula placeholders stand in a QTextDocument and swaps them for pictures as these
 * come in. expectMath records a placeholder, mathArrived collects pictures for awaited keys, and
 * scheduleFlush decides whether flush runs on a coming event-loop turn or when the hold timer
 * ends. Positions are not stored directly: a place's base plus a prefix sum over _moves gives its
 * current position, and flush falls back on findPlaces when that no longer matches the document.
 * Place i belongs to tree node i + 1, so _places, _moves and _placesOfKey have to change together.
 */
#include "shared/markdown/markdown_live_updates.h"

#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_inserts.h"
#include "shared/markdown/math/math_typesetter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace kestrine {

namespace {

// Answers are held until a 64th of the document's blocks have theirs (see the class's comment).
constexpr int kLiveUpdatesBlocksPerAnswer = 64;
// Or until this long after the last placing, or this many times what it took.
constexpr qint64 kLiveUpdatesHoldMs = 50;
constexpr qint64 kLiveUpdatesHoldFactor = 8;

// The lowest set bit is how many nodes' changes a tree node sums: 12 (binary 1100) gives 4, so
// node 12 holds the changes entered at nodes 9 to 12.
size_t liveUpdatesLowBit(size_t index)
{
    return index & (~index + 1);
}

} // namespace

MarkdownLiveUpdates* MarkdownLiveUpdates::of(QTextDocument* document)
{
    if (auto* existing = document->findChild<MarkdownLiveUpdates*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new MarkdownLiveUpdates(document);
}

MarkdownLiveUpdates::MarkdownLiveUpdates(QTextDocument* document)
    : QObject(document)
    , _document(document)
{
    // The typesetter instance is shared, so answers for other documents arrive here too;
    // mathArrived drops keys this one does not await.
    connect(&MathTypesetter::instance(), &MathTypesetter::mathReady, this, &MarkdownLiveUpdates::mathArrived);
    connect(document, &QTextDocument::contentsChange, this, &MarkdownLiveUpdates::contentsChanged);
    _hold.setSingleShot(true);
    connect(&_hold, &QTimer::timeout, this, &MarkdownLiveUpdates::flush);
}

MarkdownLiveUpdates::~MarkdownLiveUpdates()
{
    MathTypesetter::withdraw(this);
}

// An empty document still counts one character, its last paragraph separator, hence the test
// against 1. Edits made by flush itself are ignored through _flushing.
void MarkdownLiveUpdates::contentsChanged(int, int removed, int)
{
    // Emptied (to be built anew, mostly): no placeholder is left to wait for.
    if (removed == 0 || _flushing || _mathKeys.isEmpty() || _document->characterCount() > 1) {
        return;
    }
    MathTypesetter::withdraw(this);
    _mathKeys.clear();
    _readyMath.clear();
    forgetPlaces();
}

void MarkdownLiveUpdates::forgetPlaces()
{
    _places.clear();
    _moves.clear();
    _placesOfKey.clear();
    _outOfOrder = false;
}

// Has to run before the text goes in. A position before the end of the last recorded place breaks
// document order, on which the prefix sums and the binary search rest, so the flag makes the next
// flush search the document first.
void MarkdownLiveUpdates::expectMath(const QString& key, int serial, int position, int length)
{
    _mathKeys.insert(key);
    if (!_places.empty() && position < positionOf(_places.size() - 1) + _places.back().length) {
        _outOfOrder = true;
    }
    _placesOfKey[key].append(qsizetype(_places.size()));
    appendPlace({ .key = key, .serial = serial, .length = length, .base = 0, .placed = false }, position);
}

void MarkdownLiveUpdates::appendPlace(Place place, int position)
{
    if (_moves.empty()) {
        _moves.push_back(0);
    }
    // The new node sums the changes at the places it covers before it; none is at its own yet.
    const size_t index = _moves.size();
    int covered = 0;
    // Node 4 is built from nodes 3 and 2, which together cover nodes 1 to 3; node 3 has an odd
    // index and is built from none.
    for (size_t k = index - 1; k > index - liveUpdatesLowBit(index); k -= liveUpdatesLowBit(k)) {
        covered += _moves[k];
    }
    _moves.push_back(covered);
    // Taking off the changes already summed makes positionOf give back exactly `position` now, and
    // follow only later changes.
    place.base = position - movedBefore(index);
    _places.push_back(std::move(place));
}

QStringList MarkdownLiveUpdates::awaitedKeys() const
{
    QStringList keys;
    QSet<QString> seen;
    // Places already filled stay in the list until the last answer is in, so they are skipped
    // here.
    for (const Place& place : _places) {
        if (!place.placed && !seen.contains(place.key)) {
            seen.insert(place.key);
            keys.append(place.key);
        }
    }
    return keys;
}

int MarkdownLiveUpdates::movedBefore(size_t node) const
{
    int moved = 0;
    // Node 6 adds _moves[6] and _moves[4], then stops at 0.
    for (size_t k = node; k > 0; k -= liveUpdatesLowBit(k)) {
        moved += _moves[k];
    }
    return moved;
}

int MarkdownLiveUpdates::positionOf(size_t index) const
{
    return _places[index].base + movedBefore(index + 1);
}

void MarkdownLiveUpdates::move(size_t index, int change)
{
    // Every place after this one moves.
    for (size_t k = index + 2; k < _moves.size(); k += liveUpdatesLowBit(k)) {
        _moves[k] += change;
    }
}

void MarkdownLiveUpdates::textInserted(int position, int change)
{
    if (_places.empty() || _outOfOrder) {
        return;
    }
    // The first place at or after `position`: the places are in document order.
    size_t low = 0;
    size_t high = _places.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (positionOf(middle) < position) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // A place starting exactly at `position` moves too. When every place lies before it, low + 1
    // equals _moves.size() and the loop does not run.
    for (size_t k = low + 1; k < _moves.size(); k += liveUpdatesLowBit(k)) {
        _moves[k] += change;
    }
}

bool MarkdownLiveUpdates::isAt(QTextCursor& cursor, const Place& place, int position) const
{
    // A source starts and ends with "$", so the format found for each end is its own (a cursor at a
    // block's start would give the next character's).
    const int last = position + place.length - 1;
    if (position < 0 || last >= _document->characterCount() || _document->characterAt(position) != u'$'
        || _document->characterAt(last) != u'$') {
        return false;
    }
    cursor.setPosition(position + 1);
    if (cursor.charFormat().intProperty(kMarkdownMathSerialProperty) != place.serial) {
        return false;
    }
    cursor.setPosition(last + 1);
    return cursor.charFormat().intProperty(kMarkdownMathSerialProperty) == place.serial;
}

// Rebuilds the places from the serials in the document's formats. Filled places and placeholders
// whose text is gone drop out, so indexes taken before this call are no longer valid.
void MarkdownLiveUpdates::findPlaces()
{
    ++_searches;
    QHash<int, qsizetype> waiting;
    for (qsizetype i = 0; i < qsizetype(_places.size()); ++i) {
        if (!_places[size_t(i)].placed) {
            waiting.insert(_places[size_t(i)].serial, i);
        }
    }
    std::vector<Place> found;
    QHash<int, size_t> foundOfSerial;
    for (QTextBlock block = _document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int serial = fragment.charFormat().intProperty(kMarkdownMathSerialProperty);
            if (serial == 0) {
                continue;
            }
            // A source holding a line break goes on in the next block: its first fragment places it,
            // its last ends it.
            const int end = fragment.position() + fragment.length();
            if (const auto seen = foundOfSerial.constFind(serial); seen != foundOfSerial.cend()) {
                // `base` holds the plain position until appendPlace below. Fragments at 10 to 15
                // and 16 to 20 give a length of 10, the block separator included.
                found[*seen].length = end - found[*seen].base;
            } else if (const auto place = waiting.constFind(serial); place != waiting.cend()) {
                foundOfSerial.insert(serial, found.size());
                found.push_back(_places[size_t(*place)]);
                found.back().base = fragment.position();
                found.back().length = fragment.length();
                waiting.erase(place);
            }
        }
    }
    _places.clear();
    _moves.clear();
    _placesOfKey.clear();
    for (Place& place : found) {
        _placesOfKey[place.key].append(qsizetype(_places.size()));
        const int position = place.base;
        appendPlace(std::move(place), position);
    }
    _outOfOrder = false;
}

void MarkdownLiveUpdates::mathArrived(const QString& key, const MathPicture& picture)
{
    if (_mathKeys.contains(key)) {
        _readyMath.insert(key, picture);
        scheduleFlush();
    }
}

void MarkdownLiveUpdates::scheduleFlush()
{
    if (_flushQueued) {
        return;
    }
    // A last placing of 10 ms gives a spacing of 80 ms; one of 5 ms gives the minimum of 50.
    // Before the first placing `waited` equals the spacing, so the first answer goes through at
    // once.
    const qint64 spacing = std::max(kLiveUpdatesHoldMs, kLiveUpdatesHoldFactor * _lastFlushMs);
    const qint64 waited = _sinceFlush.isValid() ? _sinceFlush.elapsed() : spacing;
    if (_readyMath.size() == _mathKeys.size() || waited >= spacing
        || _readyMath.size() * kLiveUpdatesBlocksPerAnswer >= _document->blockCount()) {
        _hold.stop();
        _flushQueued = true;
        // Queued, so answers that arrive before the call runs join the same edit.
        QMetaObject::invokeMethod(this, &MarkdownLiveUpdates::flush, Qt::QueuedConnection);
    } else if (!_hold.isActive()) {
        _hold.start(int(spacing - waited));
    }
}

void MarkdownLiveUpdates::flush()
{
    _flushQueued = false;
    _hold.stop();
    // The document may have been emptied since this call was queued.
    if (_readyMath.isEmpty()) {
        return;
    }
    QElapsedTimer took;
    took.start();
    // In one edit block, which also keeps the cursor from asking the layout where it is.
    QTextCursor cursor(_document);
    _flushing = true;
    cursor.beginEditBlock();
    const auto due = [this] {
        std::vector<size_t> indexes;
        for (auto it = _readyMath.cbegin(); it != _readyMath.cend(); ++it) {
            for (const qsizetype index : _placesOfKey.value(it.key())) {
                indexes.push_back(size_t(index));
            }
        }
        return indexes;
    };
    if (_outOfOrder) {
        findPlaces();
    }
    std::vector<size_t> indexes = due();
    const bool moved = std::any_of(indexes.cbegin(), indexes.cend(),
        [&](size_t index) { return !isAt(cursor, _places[index], positionOf(index)); });
    if (moved) {
        findPlaces();
        // The search renumbered the places, so the indexes must be collected again.
        indexes = due();
    }
    // From the end, so the places before stay where they are while pictures replace longer sources.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    for (const size_t index : indexes) {
        Place& place = _places[index];
        const int position = positionOf(index);
        // One past the start, because a cursor's charFormat is that of the character before it.
        cursor.setPosition(position + 1);
        QTextCharFormat base = cursor.charFormat();
        const QString source = base.stringProperty(kMarkdownSourceProperty);
        base.clearProperty(kMarkdownMathKeyProperty);
        // findPlaces takes a serial as the mark of a placeholder, so the format handed on must not
        // carry it.
        base.clearProperty(kMarkdownMathSerialProperty);
        base.clearProperty(kMarkdownSourceProperty);
        cursor.setPosition(position);
        cursor.setPosition(position + place.length, QTextCursor::KeepAnchor);
        insertMathPicture(cursor, _readyMath.value(place.key), base, source, place.key);
        // If 12 characters at 40 give way to one, the cursor ends at 41 and later places move by
        // -11.
        move(index, cursor.position() - position - place.length);
        place.length = cursor.position() - position;
        place.placed = true;
    }
    for (auto it = _readyMath.cbegin(); it != _readyMath.cend(); ++it) {
        _mathKeys.remove(it.key());
        _placesOfKey.remove(it.key());
    }
    _readyMath.clear();
    if (_mathKeys.isEmpty()) {
        forgetPlaces();
    }
    // Ending the edit block sends contentsChange, so _flushing must still be set here. The layout
    // work it sets off also counts in the measured time.
    cursor.endEditBlock();
    _flushing = false;
    _lastFlushMs = took.elapsed();
    _sinceFlush.start();
    emit updated();
}

} // namespace kestrine
