#include "core/text/line_merge.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace kestrine::text {

namespace {

// A text cut into lines; each line is also named by a number that is the same for equal lines of
// all three texts, so the difference compares numbers.
struct MergeText {
    std::vector<QStringView> lines;
    std::vector<int> ids;
    bool endsWithNewline = false;
};

MergeText mergeCut(const QString& text, QHash<QStringView, int>& ids)
{
    MergeText cut;
    if (text.isEmpty()) {
        return cut;
    }
    QStringView rest(text);
    cut.endsWithNewline = rest.endsWith(QLatin1Char('\n'));
    if (cut.endsWithNewline) {
        rest.chop(1);
    }
    qsizetype start = 0;
    while (true) {
        const qsizetype end = rest.indexOf(QLatin1Char('\n'), start);
        const QStringView line = end < 0 ? rest.sliced(start) : rest.sliced(start, end - start);
        cut.lines.push_back(line);
        auto known = ids.constFind(line);
        if (known == ids.cend()) {
            known = ids.insert(line, int(ids.size()));
        }
        cut.ids.push_back(known.value());
        if (end < 0) {
            break;
        }
        start = end + 1;
    }
    return cut;
}

// The lines of two sequences that lie on no common subsequence ("changed"), by Myers' difference
// in linear space. Its cost is bounded: past a number of steps that grows with the square root of
// the length, a stretch is cut where the search got furthest and each part is searched on its own,
// so two long texts that have little in common cost milliseconds, not seconds, at the price of a
// difference that may not be the shortest there.
class MergeDiff {
public:
    MergeDiff(
        const std::vector<int>& a, const std::vector<int>& b, std::vector<char>& changedA, std::vector<char>& changedB)
        : _a(a)
        , _b(b)
        , _changedA(changedA)
        , _changedB(changedB)
        , _offset(int(b.size()) + 1)
        , _forward(a.size() + b.size() + 3)
        , _backward(a.size() + b.size() + 3)
        , _costLimit(std::max(256, int(std::sqrt(double(a.size() + b.size() + 3)))))
    {
    }

    void run()
    {
        std::vector<Box> boxes { Box { 0, int(_a.size()), 0, int(_b.size()), false } };
        while (!boxes.empty()) {
            Box box = boxes.back();
            boxes.pop_back();
            while (box.aLo < box.aHi && box.bLo < box.bHi && _a[size_t(box.aLo)] == _b[size_t(box.bLo)]) {
                ++box.aLo;
                ++box.bLo;
            }
            while (box.aLo < box.aHi && box.bLo < box.bHi && _a[size_t(box.aHi - 1)] == _b[size_t(box.bHi - 1)]) {
                --box.aHi;
                --box.bHi;
            }
            if (box.aLo == box.aHi || box.bLo == box.bHi) {
                markChanged(box);
                continue;
            }
            const Split split = findSplit(box);
            const bool atStart = split.a == box.aLo && split.b == box.bLo;
            const bool atEnd = split.a == box.aHi && split.b == box.bHi;
            if (atStart || atEnd) {
                // No progress: search this stretch to the end, or (never expected) take it as changed.
                if (!box.minimal) {
                    boxes.push_back(Box { box.aLo, box.aHi, box.bLo, box.bHi, true });
                } else {
                    markChanged(box);
                }
                continue;
            }
            boxes.push_back(Box { box.aLo, split.a, box.bLo, split.b, split.minimalLow });
            boxes.push_back(Box { split.a, box.aHi, split.b, box.bHi, split.minimalHigh });
        }
    }

private:
    struct Box {
        int aLo;
        int aHi;
        int bLo;
        int bHi;
        // Search for the shortest difference whatever it costs.
        bool minimal;
    };
    struct Split {
        int a;
        int b;
        bool minimalLow;
        bool minimalHigh;
    };

    void markChanged(const Box& box)
    {
        std::fill(_changedA.begin() + box.aLo, _changedA.begin() + box.aHi, char(1));
        std::fill(_changedB.begin() + box.bLo, _changedB.begin() + box.bHi, char(1));
    }

    int& forward(int diagonal) { return _forward[size_t(diagonal + _offset)]; }
    int& backward(int diagonal) { return _backward[size_t(diagonal + _offset)]; }

    // Where the paths from both corners of the box meet (diagonal k holds the points with x - y = k,
    // x in `a` and y in `b`), or, past the cost limit, where one of them got furthest.
    Split findSplit(const Box& box)
    {
        const int lowest = box.aLo - box.bHi;
        const int highest = box.aHi - box.bLo;
        const int forwardMiddle = box.aLo - box.bLo;
        const int backwardMiddle = box.aHi - box.bHi;
        const bool odd = ((forwardMiddle - backwardMiddle) & 1) != 0;
        int forwardMin = forwardMiddle;
        int forwardMax = forwardMiddle;
        int backwardMin = backwardMiddle;
        int backwardMax = backwardMiddle;
        forward(forwardMiddle) = box.aLo;
        backward(backwardMiddle) = box.aHi;
        for (int cost = 1;; ++cost) {
            if (forwardMin > lowest) {
                forward(--forwardMin - 1) = -1;
            } else {
                ++forwardMin;
            }
            if (forwardMax < highest) {
                forward(++forwardMax + 1) = -1;
            } else {
                --forwardMax;
            }
            for (int k = forwardMax; k >= forwardMin; k -= 2) {
                int x = forward(k - 1) >= forward(k + 1) ? forward(k - 1) + 1 : forward(k + 1);
                int y = x - k;
                while (x < box.aHi && y < box.bHi && _a[size_t(x)] == _b[size_t(y)]) {
                    ++x;
                    ++y;
                }
                forward(k) = x;
                if (odd && backwardMin <= k && k <= backwardMax && backward(k) <= x) {
                    return Split { x, y, true, true };
                }
            }
            if (backwardMin > lowest) {
                backward(--backwardMin - 1) = INT_MAX;
            } else {
                ++backwardMin;
            }
            if (backwardMax < highest) {
                backward(++backwardMax + 1) = INT_MAX;
            } else {
                --backwardMax;
            }
            for (int k = backwardMax; k >= backwardMin; k -= 2) {
                int x = backward(k - 1) < backward(k + 1) ? backward(k - 1) : backward(k + 1) - 1;
                int y = x - k;
                while (x > box.aLo && y > box.bLo && _a[size_t(x - 1)] == _b[size_t(y - 1)]) {
                    --x;
                    --y;
                }
                backward(k) = x;
                if (!odd && forwardMin <= k && k <= forwardMax && x <= forward(k)) {
                    return Split { x, y, true, true };
                }
            }
            if (box.minimal || cost < _costLimit) {
                continue;
            }
            int forwardBest = -1;
            int forwardBestX = box.aLo;
            for (int k = forwardMax; k >= forwardMin; k -= 2) {
                int x = std::min(forward(k), box.aHi);
                int y = x - k;
                if (y > box.bHi) {
                    x = box.bHi + k;
                    y = box.bHi;
                }
                if (x + y > forwardBest) {
                    forwardBest = x + y;
                    forwardBestX = x;
                }
            }
            int backwardBest = INT_MAX;
            int backwardBestX = box.aHi;
            for (int k = backwardMax; k >= backwardMin; k -= 2) {
                int x = std::max(box.aLo, backward(k));
                int y = x - k;
                if (y < box.bLo) {
                    x = box.bLo + k;
                    y = box.bLo;
                }
                if (x + y < backwardBest) {
                    backwardBest = x + y;
                    backwardBestX = x;
                }
            }
            if ((box.aHi + box.bHi) - backwardBest < forwardBest - (box.aLo + box.bLo)) {
                return Split { forwardBestX, forwardBest - forwardBestX, true, false };
            }
            return Split { backwardBestX, backwardBest - backwardBestX, false, true };
        }
    }

    const std::vector<int>& _a;
    const std::vector<int>& _b;
    std::vector<char>& _changedA;
    std::vector<char>& _changedB;
    int _offset;
    std::vector<int> _forward;
    std::vector<int> _backward;
    int _costLimit;
};

// One change of one side: base lines [baseStart, baseEnd) became the side's lines
// [sideStart, sideEnd) (an empty base stretch: lines inserted before base line `baseStart`).
struct MergeChange {
    int baseStart;
    int baseEnd;
    int sideStart;
    int sideEnd;
    int side;
};

// The lines of one text for the difference: a line that the other text does not hold at all can
// only be changed, and leaving such lines out first keeps the search small when most lines differ
// (a note locked, a text replaced).
struct MergeDiffLines {
    std::vector<int> kept;
    std::vector<int> keptAt;
    std::vector<char> keptChanged;
    std::vector<char> changed;
};

MergeDiffLines mergeSetAside(const std::vector<int>& ids, const std::vector<int>& otherIds, int idCount)
{
    std::vector<char> inOther(size_t(idCount), char(0));
    for (const int id : otherIds) {
        inOther[size_t(id)] = 1;
    }
    MergeDiffLines lines;
    lines.changed.assign(ids.size(), char(0));
    for (size_t i = 0; i < ids.size(); ++i) {
        if (inOther[size_t(ids[i])]) {
            lines.kept.push_back(ids[i]);
            lines.keptAt.push_back(int(i));
        } else {
            lines.changed[i] = 1;
        }
    }
    lines.keptChanged.assign(lines.kept.size(), char(0));
    return lines;
}

void mergeTakeBack(MergeDiffLines& lines)
{
    for (size_t i = 0; i < lines.kept.size(); ++i) {
        lines.changed[size_t(lines.keptAt[i])] = lines.keptChanged[i];
    }
}

// The changes that turn `base` into `side`, in order.
void mergeChangesOf(
    const MergeText& base, const MergeText& side, int sideIndex, int idCount, std::vector<MergeChange>& changes)
{
    const int n = int(base.ids.size());
    const int m = int(side.ids.size());
    MergeDiffLines baseLines = mergeSetAside(base.ids, side.ids, idCount);
    MergeDiffLines sideLines = mergeSetAside(side.ids, base.ids, idCount);
    MergeDiff(baseLines.kept, sideLines.kept, baseLines.keptChanged, sideLines.keptChanged).run();
    mergeTakeBack(baseLines);
    mergeTakeBack(sideLines);
    const std::vector<char>& changedBase = baseLines.changed;
    const std::vector<char>& changedSide = sideLines.changed;
    int i = 0;
    int j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && !changedBase[size_t(i)] && !changedSide[size_t(j)]) {
            ++i;
            ++j;
            continue;
        }
        const int baseStart = i;
        const int sideStart = j;
        while (i < n && changedBase[size_t(i)]) {
            ++i;
        }
        while (j < m && changedSide[size_t(j)]) {
            ++j;
        }
        if (i == baseStart && j == sideStart) {
            // The lines left over on one side only are changed (never expected: equal lines pair up).
            i = n;
            j = m;
        }
        changes.push_back(MergeChange { baseStart, i, sideStart, j, sideIndex });
    }
}

// The base positions a change touches, doubled: base line i is 2i + 1, the place before it 2i. Two
// changes of different sides touch the same lines, or insert at the same place, exactly when these
// ranges meet; a change next to the other's never meets it.
int mergeTouchStart(const MergeChange& change)
{
    return change.baseStart == change.baseEnd ? 2 * change.baseStart : 2 * change.baseStart + 1;
}

int mergeTouchEnd(const MergeChange& change)
{
    return change.baseStart == change.baseEnd ? 2 * change.baseStart : 2 * change.baseEnd - 1;
}

enum class MergeSource { Both, Ours, Theirs };

class MergeWriter {
public:
    void add(QStringView line, MergeSource source)
    {
        if (_count > 0) {
            _text.append(QLatin1Char('\n'));
        }
        _text.append(line);
        ++_count;
        _last = source;
    }
    void addAll(const MergeText& text, int start, int end, MergeSource source)
    {
        for (int i = start; i < end; ++i) {
            add(text.lines[size_t(i)], source);
        }
    }
    int count() const { return _count; }
    MergeSource last() const { return _last; }
    bool lastIsBlank() const { return _count > 0 && (_text.isEmpty() || _text.endsWith(QLatin1Char('\n'))); }
    QString& text() { return _text; }

private:
    QString _text;
    int _count = 0;
    MergeSource _last = MergeSource::Both;
};

} // namespace

QString mergeLines(const QString& base, const QString& ours, const QString& theirs)
{
    if (ours == base || ours == theirs) {
        return theirs;
    }
    if (theirs == base) {
        return ours;
    }
    QHash<QStringView, int> ids;
    const MergeText baseText = mergeCut(base, ids);
    const MergeText sides[2] = { mergeCut(ours, ids), mergeCut(theirs, ids) };
    std::vector<MergeChange> changes;
    mergeChangesOf(baseText, sides[0], 0, int(ids.size()), changes);
    mergeChangesOf(baseText, sides[1], 1, int(ids.size()), changes);
    std::sort(changes.begin(), changes.end(), [](const MergeChange& left, const MergeChange& right) {
        return std::pair(mergeTouchStart(left), mergeTouchEnd(left))
            < std::pair(mergeTouchStart(right), mergeTouchEnd(right));
    });

    MergeWriter writer;
    writer.text().reserve(ours.size() + theirs.size() - base.size() + 16);
    int baseAt = 0;
    size_t next = 0;
    while (next < changes.size()) {
        // The changes that meet, directly or through one another.
        const size_t first = next;
        int reach = mergeTouchEnd(changes[next]);
        int groupStart = changes[next].baseStart;
        int groupEnd = changes[next].baseEnd;
        bool bySide[2] = { false, false };
        bySide[changes[next].side] = true;
        for (++next; next < changes.size() && mergeTouchStart(changes[next]) <= reach; ++next) {
            reach = std::max(reach, mergeTouchEnd(changes[next]));
            groupStart = std::min(groupStart, changes[next].baseStart);
            groupEnd = std::max(groupEnd, changes[next].baseEnd);
            bySide[changes[next].side] = true;
        }
        writer.addAll(baseText, baseAt, groupStart, MergeSource::Both);
        baseAt = groupEnd;
        // Each side's version of the group's base stretch: its changes, and the base lines it kept.
        int sideStart[2] = { 0, 0 };
        int sideEnd[2] = { 0, 0 };
        bool seen[2] = { false, false };
        for (size_t i = first; i < next; ++i) {
            const MergeChange& change = changes[i];
            if (!seen[change.side]) {
                seen[change.side] = true;
                sideStart[change.side] = change.sideStart - (change.baseStart - groupStart);
            }
            sideEnd[change.side] = change.sideEnd + (groupEnd - change.baseEnd);
        }
        if (!bySide[1] || !bySide[0]) {
            const int side = bySide[0] ? 0 : 1;
            writer.addAll(
                sides[side], sideStart[side], sideEnd[side], side == 0 ? MergeSource::Ours : MergeSource::Theirs);
            continue;
        }
        const MergeText& mine = sides[0];
        const MergeText& other = sides[1];
        const int mineLength = sideEnd[0] - sideStart[0];
        const int otherLength = sideEnd[1] - sideStart[1];
        const int shorter = std::min(mineLength, otherLength);
        int head = 0;
        while (head < shorter && mine.ids[size_t(sideStart[0] + head)] == other.ids[size_t(sideStart[1] + head)]) {
            ++head;
        }
        int tail = 0;
        while (tail < shorter - head
            && mine.ids[size_t(sideEnd[0] - 1 - tail)] == other.ids[size_t(sideEnd[1] - 1 - tail)]) {
            ++tail;
        }
        writer.addAll(mine, sideStart[0], sideStart[0] + head, MergeSource::Both);
        writer.addAll(mine, sideStart[0] + head, sideEnd[0] - tail, MergeSource::Ours);
        writer.addAll(other, sideStart[1] + head, sideEnd[1] - tail, MergeSource::Theirs);
        writer.addAll(mine, sideEnd[0] - tail, sideEnd[0], MergeSource::Both);
    }
    writer.addAll(baseText, baseAt, int(baseText.lines.size()), MergeSource::Both);

    if (writer.count() == 0) {
        return QString();
    }
    bool newline = false;
    switch (writer.last()) {
    case MergeSource::Ours:
        newline = sides[0].endsWithNewline;
        break;
    case MergeSource::Theirs:
        newline = sides[1].endsWithNewline;
        break;
    case MergeSource::Both:
        newline = sides[0].endsWithNewline != baseText.endsWithNewline ? sides[0].endsWithNewline
                                                                       : sides[1].endsWithNewline;
        break;
    }
    // A blank last line needs the "\n" after it even when its side had none there (it was not last
    // on that side): the "\n" before it would otherwise read as the end of the text and the line go.
    if (newline || writer.lastIsBlank()) {
        writer.text().append(QLatin1Char('\n'));
    }
    return std::move(writer.text());
}

} // namespace kestrine::text
