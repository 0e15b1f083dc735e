#include "core/html/markdown_writer/markdown_inline_run.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <limits>
#include <list>
#include <memory_resource>
#include <optional>
#include <utility>
#include <vector>

namespace kestrine::markdown_writer {

namespace {

// How markdown reads a run of marks between the characters `before` and `after`, with `depth`
// marks open before it. A run of "_" moreover neither opens nor closes where it could do both but
// for punctuation on the side it would do so (inside a word, "_" is no mark).
struct MwMarkRun {
    MwMarkRun(char32_t before, char32_t after, int opens, int closes, int depth, bool underscore = false)
        : nested(depth - closes > 0)
        , mayOpen(!mwSpaceCode(after) && (mwMaybeLetter(after) || mwMaybePunct(before)))
        , mayClose(!mwSpaceCode(before) && (mwMaybeLetter(before) || mwMaybePunct(after)))
        , closeFails(closes > 0
              && (mwSpaceCode(before) || (mwMaybePunct(before) && mwMaybeLetter(after)) || (nested && mayOpen)
                  || (underscore && mayOpen && mwMaybeLetter(after))))
        , openFails(opens > 0
              && (mwSpaceCode(after) || (mwMaybePunct(after) && mwMaybeLetter(before)) || (nested && mayClose)
                  || (underscore && mayClose && mwMaybeLetter(before))))
        , stands(!closeFails && !openFails && (opens == 0 || closes == 0))
    {
    }

    // Marks still open around this run (the run closes its own first).
    const bool nested;
    const bool mayOpen;
    const bool mayClose;
    const bool closeFails;
    const bool openFails;
    // Read as meant: a mark opening right where another closes makes one run of both, which
    // markdown may pair otherwise than meant.
    const bool stands;
};

// The lowest and the highest id of the marks among the atoms (the lowest above the highest when
// there is none).
template <class Atoms> std::pair<int, int> mwMarkIds(const Atoms& atoms)
{
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
    for (const MwAtom& atom : atoms) {
        if (atom.isMark()) {
            lowest = std::min(lowest, atom.id);
            highest = std::max(highest, atom.id);
        }
    }
    return { lowest, highest };
}

} // namespace

bool MwRun::marksStand(const std::vector<MwAtom>& atoms, TextWork& work)
{
    // The walk of settle up to the first run of marks it would change, without changing it.
    int depth = 0;
    const size_t n = atoms.size();
    work.step(n);
    for (size_t i = 0; i < n;) {
        if (!atoms[i].isMark()) {
            ++i;
            continue;
        }
        size_t e = i;
        int opens = 0;
        int closes = 0;
        for (; e < n && atoms[e].isMark() && atoms[e].underscore == atoms[i].underscore; ++e) {
            if (atoms[e].kind == MwAtom::Open) {
                ++opens;
            } else {
                ++closes;
                if (e != i && atoms[e - 1].kind == MwAtom::Open && atoms[e - 1].id == atoms[e].id) {
                    return false;
                }
            }
        }
        const char32_t before = i == 0 ? u'\n' : lastOf(atoms[i - 1]);
        const char32_t after = e == n ? u'\n' : firstOf(atoms[e]);
        if (!MwMarkRun(before, after, opens, closes, depth, atoms[i].underscore).stands) {
            return false;
        }
        depth += opens - closes;
        i = e;
    }
    return true;
}

void MwRun::settleMarks()
{
    // Most paragraphs have marks that stand as they are, or none: no list is needed for them.
    if (marksStand(_atoms, _work)) {
        joinAtoms(_atoms, _work);
        return;
    }
    // A mark right after another ("**\\***nnn*", "**foo***bar*") is one run of marks markdown
    // pairs otherwise than meant, and the later one went: written with "_" (the later marks, or
    // the earlier), the two runs part ("**\\**_nnn_", "_foo_**bar**s") and markdown may read both.
    // Such a reading is kept only where markdown's own pairing of the marks confirms it, and where
    // it keeps more marks than "*" alone.
    // Where the later marks, written with "_", stand as they are and are read as meant, that reading
    // keeps every mark, and none is tried further (a paragraph of marks meeting again and again is
    // settled without a copy of its atoms).
    if (underscoreWhereMarksMeet(_atoms, true, _work)) {
        if (marksStand(_atoms, _work) && marksReadAsMeant(_atoms, _work)) {
            joinAtoms(_atoms, _work);
            return;
        }
        for (MwAtom& atom : _atoms) {
            atom.underscore = false;
        }
    }
    // A reading that keeps every mark is kept at once: none keeps more.
    const int marks = openings(_atoms);
    std::optional<std::vector<MwAtom>> parted;
    for (const bool later : { true, false }) {
        std::vector<MwAtom> atoms = _atoms;
        _work.step(atoms.size());
        if (!underscoreWhereMarksMeet(atoms, later, _work)) {
            break;
        }
        settle(atoms, _work);
        joinAtoms(atoms, _work);
        const bool underscores
            = std::any_of(atoms.begin(), atoms.end(), [](const MwAtom& atom) { return atom.underscore; });
        if (underscores && marksReadAsMeant(atoms, _work) && (!parted || openings(atoms) > openings(*parted))) {
            parted = std::move(atoms);
            if (openings(*parted) == marks) {
                _atoms = std::move(*parted);
                return;
            }
        }
    }
    settle(_atoms, _work);
    joinAtoms(_atoms, _work);
    if (parted && openings(*parted) > openings(_atoms)) {
        _atoms = std::move(*parted);
    }
}

void MwRun::settle(std::vector<MwAtom>& settled, TextWork& work)
{
    work.step(settled.size());
    // The list and the index of marks of one paragraph are cut from memory on the stack (and from
    // the heap for a long one) that goes at once: a node allocated and freed for each atom cost more
    // than the settling.
    std::array<std::byte, 8192> room;
    std::pmr::monotonic_buffer_resource memory(room.data(), room.size());
    using Atoms = std::pmr::list<MwAtom>;
    using It = Atoms::iterator;
    Atoms atoms(std::make_move_iterator(settled.begin()), std::make_move_iterator(settled.end()), &memory);
    settled.clear();
    // Each mark's atoms (its opening and its closing, at most), by its id from the lowest here.
    struct MarkAtoms {
        std::array<It, 2> atoms;
        int count = 0;
    };
    const std::pair<int, int> markIds = mwMarkIds(atoms);
    const int lowest = markIds.first;
    const int highest = markIds.second;
    std::pmr::vector<MarkAtoms> marks(size_t(highest - lowest + 1), &memory);
    for (It it = atoms.begin(); it != atoms.end(); ++it) {
        if (it->isMark()) {
            // A mark is opened once and closed once (open() takes back a closing it joins).
            MarkAtoms& mark = marks[size_t(it->id - lowest)];
            Q_ASSERT(mark.count < 2);
            if (mark.count < 2) {
                mark.atoms[size_t(mark.count++)] = it;
            }
        }
    }
    const auto drop = [&](int id) {
        MarkAtoms& mark = marks[size_t(id - lowest)];
        for (int k = 0; k < mark.count; ++k) {
            atoms.erase(mark.atoms[size_t(k)]);
        }
        mark.count = 0;
    };
    // Drops the marks whose atoms of `kind` lie in [from, to).
    const auto dropAll = [&](It from, It to, MwAtom::Kind kind) {
        std::pmr::vector<int> ids(&memory);
        for (It it = from; it != to; ++it) {
            work.step();
            if (it->kind == kind) {
                ids.push_back(it->id);
            }
        }
        for (const int id : ids) {
            drop(id);
        }
    };
    // Marks open before `i`; the atom before the current run (none at the start); and where the
    // run before it started, with the marks open before that.
    int depth = 0;
    It i = atoms.begin();
    std::optional<std::pair<It, int>> previous;
    while (i != atoms.end()) {
        work.step();
        if (!i->isMark()) {
            ++i;
            continue;
        }
        const It s = i;
        const It anchor = s == atoms.begin() ? atoms.end() : std::prev(s);
        const auto restart = [&](It before) { i = before == atoms.end() ? atoms.begin() : std::next(before); };
        It e = s;
        int opens = 0;
        int closes = 0;
        std::optional<int> empty;
        while (e != atoms.end() && e->isMark() && e->underscore == s->underscore) {
            work.step();
            if (e->kind == MwAtom::Open) {
                ++opens;
            } else {
                ++closes;
                if (e != s && std::prev(e)->kind == MwAtom::Open && std::prev(e)->id == e->id) {
                    empty = e->id;
                }
            }
            ++e;
        }
        if (empty) {
            // A mark whose text went outside is no mark.
            drop(*empty);
            previous.reset();
            restart(anchor);
            continue;
        }
        const char32_t before = anchor == atoms.end() ? u'\n' : lastOf(*anchor);
        const char32_t after = e == atoms.end() ? u'\n' : firstOf(*e);
        const MwMarkRun run(before, after, opens, closes, depth, s->underscore);
        if (!run.stands && s->underscore) {
            // Marks of "_" that markdown would not read here are marks of "*" again. The runs where
            // those closing here opened are settled again, from the first of them: they may meet
            // marks of "*" there now. The walk goes back no further than the longest of these marks
            // (a paragraph's marks of one kind do not overlap), and a mark is made "*" once.
            std::pmr::vector<int> closing(&memory);
            for (It it = s; it != e; ++it) {
                MarkAtoms& mark = marks[size_t(it->id - lowest)];
                for (int k = 0; k < mark.count; ++k) {
                    mark.atoms[size_t(k)]->underscore = false;
                }
                if (it->kind == MwAtom::Close) {
                    closing.push_back(it->id);
                }
            }
            It back = s;
            size_t openingsLeft = closing.size();
            while (back != atoms.begin() && (openingsLeft > 0 || std::prev(back)->isMark())) {
                work.step();
                --back;
                if (back->kind == MwAtom::Open) {
                    --depth;
                    if (std::find(closing.begin(), closing.end(), back->id) != closing.end()) {
                        --openingsLeft;
                    }
                } else if (back->kind == MwAtom::Close) {
                    ++depth;
                }
            }
            i = back;
            previous.reset();
            continue;
        }
        const bool nested = run.nested;
        const bool mayOpen = run.mayOpen;
        const bool mayClose = run.mayClose;
        const bool closeFails = run.closeFails;
        if (run.stands) {
            previous = std::make_pair(s, depth);
            depth += opens - closes;
            i = e;
            continue;
        }
        if (opens > 0 && (closes > 0 || (nested && mayClose))) {
            // One mark opening where another closes, or inside another where it could close
            // it: the later one goes.
            dropAll(s, e, MwAtom::Open);
            previous.reset();
            restart(anchor);
        } else if (closeFails && !(nested && mayOpen) && anchor != atoms.end() && anchor->kind == MwAtom::Text
            && !mwSpaceCode(before)) {
            const qsizetype cut = mwTrailingPunct(anchor->text);
            const QString moved = anchor->text.mid(cut);
            anchor->text.truncate(cut);
            if (e != atoms.end() && e->kind == MwAtom::Text) {
                e->text.prepend(moved);
            } else {
                atoms.insert(e, { .kind = MwAtom::Text, .text = moved });
            }
            if (cut > 0) {
                restart(anchor);
                continue;
            }
            // The run now follows the one before it, if any: both are one run.
            const It earlier = anchor == atoms.begin() ? atoms.end() : std::prev(anchor);
            atoms.erase(anchor);
            if (earlier != atoms.end() && earlier->isMark()) {
                i = previous ? previous->first : atoms.begin();
                depth = previous ? previous->second : 0;
                previous.reset();
            } else {
                restart(earlier);
            }
        } else if (closeFails) {
            // The marks' openings lie before: they go too, and the marks open here are fewer.
            depth -= closes;
            dropAll(s, e, MwAtom::Close);
            previous.reset();
            restart(anchor);
        } else if (e != atoms.end() && e->kind == MwAtom::Text && !mwSpaceCode(after)) {
            const qsizetype cut = mwLeadingPunct(e->text);
            const QString moved = e->text.left(cut);
            e->text.remove(0, cut);
            if (e->text.isEmpty()) {
                atoms.erase(e);
            }
            if (anchor != atoms.end() && anchor->kind == MwAtom::Text) {
                anchor->text.append(moved);
            } else {
                atoms.insert(s, { .kind = MwAtom::Text, .text = moved });
            }
            i = s;
        } else {
            dropAll(s, e, MwAtom::Open);
            previous.reset();
            restart(anchor);
        }
    }
    settled.reserve(atoms.size());
    std::move(atoms.begin(), atoms.end(), std::back_inserter(settled));
}

bool MwRun::underscoreWhereMarksMeet(std::vector<MwAtom>& atoms, bool later, TextWork& work)
{
    // Each mark's character by its id from the lowest ("_" or not).
    const std::pair<int, int> markIds = mwMarkIds(atoms);
    const int lowest = markIds.first;
    const int highest = markIds.second;
    work.step(atoms.size());
    if (lowest > highest) {
        return false;
    }
    std::vector<bool> underscore(size_t(highest - lowest + 1), false);
    const auto of = [&](const MwAtom& atom) { return underscore[size_t(atom.id - lowest)]; };
    // Where marks that close and marks that open stand side by side (closings come first: the marks
    // nest): the first of them, the first that opens, and the end.
    struct Meeting {
        size_t from;
        size_t opens;
        size_t to;
    };
    std::vector<Meeting> meetings;
    for (size_t i = 0; i < atoms.size();) {
        if (!atoms[i].isMark()) {
            ++i;
            continue;
        }
        size_t e = i;
        while (e < atoms.size() && atoms[e].isMark()) {
            ++e;
        }
        size_t firstOpen = i;
        while (firstOpen < e && atoms[firstOpen].kind == MwAtom::Close) {
            ++firstOpen;
        }
        if (firstOpen > i && firstOpen < e) {
            meetings.push_back({ i, firstOpen, e });
        }
        i = e;
    }
    // The later marks take the other character than the one they meet (or, from the last, the
    // earlier ones): marks that meet again and again take turns ("**x**_y_**x**_y_"), and no two
    // of one character meet.
    bool any = false;
    const auto take = [&](size_t from, size_t to, bool other) {
        for (size_t k = from; k < to; ++k) {
            underscore[size_t(atoms[k].id - lowest)] = !other;
            any = any || !other;
        }
    };
    if (later) {
        for (const Meeting& meeting : meetings) {
            take(meeting.opens, meeting.to, of(atoms[meeting.opens - 1]));
        }
    } else {
        for (auto it = meetings.rbegin(); it != meetings.rend(); ++it) {
            take(it->from, it->opens, of(atoms[it->opens]));
        }
    }
    for (MwAtom& atom : atoms) {
        if (atom.isMark()) {
            atom.underscore = of(atom);
        }
    }
    return any;
}

int MwRun::openings(const std::vector<MwAtom>& atoms)
{
    return int(std::count_if(atoms.begin(), atoms.end(), [](const MwAtom& atom) { return atom.kind == MwAtom::Open; }));
}

namespace {

// A character beside a run of marks as markdown classes it; "unsure" where versions of its rules
// differ (symbols), or where what is written there is not the character (a hard break's backslash).
enum class MwClass { Space, Punct, Other, Unsure };

MwClass mwClassOf(char32_t c)
{
    if (mwSpaceCode(c)) {
        return MwClass::Space;
    }
    if (mwAsciiPunct(c) || QChar::isPunct(c)) {
        return MwClass::Punct;
    }
    return mwMaybePunct(c) ? MwClass::Unsure : MwClass::Other;
}

} // namespace

bool MwRun::marksReadAsMeant(const std::vector<MwAtom>& atoms, TextWork& work)
{
    work.step(atoms.size());
    // Markdown's own reading of emphasis: runs of one character, whether each may open and close
    // (its flanking rules, "_" stricter), and the pairing of each closer with the nearest opener
    // before it (CommonMark's "process emphasis", its rule of three included). The reading must
    // pair every mark's opening with its closing, as wide as meant, and leave no mark as text.
    struct Run {
        bool underscore = false;
        // The marks not yet paired: [low, high) of the atoms.
        size_t low = 0;
        size_t high = 0;
        int length = 0;
        int original = 0;
        bool canOpen = false;
        bool canClose = false;
        bool gone = false;
    };
    const auto width = [](const MwAtom& atom) { return atom.strong ? 2 : 1; };
    // The atom beside a run (none at the ends), passing over empty texts.
    const auto neighbour = [&atoms, &work](size_t from, bool back) -> const MwAtom* {
        for (size_t k = from; back ? k > 0 : k < atoms.size(); back ? --k : ++k) {
            work.step();
            const MwAtom& atom = atoms[back ? k - 1 : k];
            if (atom.kind != MwAtom::Text || !atom.text.isEmpty()) {
                return &atom;
            }
        }
        return nullptr;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < atoms.size();) {
        if (!atoms[i].isMark()) {
            ++i;
            continue;
        }
        Run run;
        run.underscore = atoms[i].underscore;
        run.low = i;
        size_t e = i;
        for (; e < atoms.size() && atoms[e].isMark() && atoms[e].underscore == run.underscore; ++e) {
            run.length += width(atoms[e]);
        }
        run.high = e;
        run.original = run.length;
        const MwAtom* left = neighbour(i, true);
        const MwAtom* right = neighbour(e, false);
        if ((left && left->isBreak()) || (right && right->isBreak())) {
            return false;
        }
        const MwClass before = left ? mwClassOf(lastOf(*left)) : MwClass::Space;
        const MwClass after = right ? mwClassOf(firstOf(*right)) : MwClass::Space;
        if (before == MwClass::Unsure || after == MwClass::Unsure) {
            return false;
        }
        const bool leftFlanking = after != MwClass::Space
            && (after != MwClass::Punct || before == MwClass::Space || before == MwClass::Punct);
        const bool rightFlanking = before != MwClass::Space
            && (before != MwClass::Punct || after == MwClass::Space || after == MwClass::Punct);
        run.canOpen = leftFlanking && (!run.underscore || !rightFlanking || before == MwClass::Punct);
        run.canClose = rightFlanking && (!run.underscore || !leftFlanking || after == MwClass::Punct);
        runs.push_back(run);
        i = e;
    }
    // Below which no opener is looked for again, by character, closer length modulo 3 and whether
    // the closer may open too.
    std::array<long, 12> bottom;
    bottom.fill(-1);
    for (size_t c = 0; c < runs.size(); ++c) {
        Run& closer = runs[c];
        while (closer.canClose && !closer.gone && closer.length > 0) {
            const size_t slot
                = size_t(closer.underscore) * 6 + size_t(closer.original % 3) * 2 + size_t(closer.canOpen);
            long found = -1;
            for (long o = long(c) - 1; o > bottom[slot]; --o) {
                work.step();
                const Run& opener = runs[size_t(o)];
                if (opener.gone || opener.length == 0 || opener.underscore != closer.underscore || !opener.canOpen) {
                    continue;
                }
                const int sum = opener.original + closer.original;
                if ((opener.canClose || closer.canOpen) && sum % 3 == 0
                    && !(opener.original % 3 == 0 && closer.original % 3 == 0)) {
                    continue;
                }
                found = o;
                break;
            }
            if (found < 0) {
                bottom[slot] = long(c) - 1;
                if (!closer.canOpen) {
                    closer.gone = true;
                }
                break;
            }
            Run& opener = runs[size_t(found)];
            const int taken = opener.length >= 2 && closer.length >= 2 ? 2 : 1;
            const MwAtom& opening = atoms[opener.high - 1];
            const MwAtom& closing = atoms[closer.low];
            if (opening.kind != MwAtom::Open || closing.kind != MwAtom::Close || opening.id != closing.id
                || width(opening) != taken) {
                return false;
            }
            --opener.high;
            opener.length -= taken;
            ++closer.low;
            closer.length -= taken;
            // The runs between are text now.
            for (size_t m = size_t(found) + 1; m < c; ++m) {
                work.step();
                if (!runs[m].gone && runs[m].length > 0) {
                    return false;
                }
                runs[m].gone = true;
            }
        }
    }
    return std::all_of(runs.begin(), runs.end(), [](const Run& run) { return run.length == 0; });
}

void MwRun::joinAtoms(std::vector<MwAtom>& atoms, TextWork& work)
{
    work.step(atoms.size());
    // Texts that marks stood between are one text now, and so are two pieces of code.
    size_t kept = 0;
    for (size_t i = 0; i < atoms.size(); ++i) {
        MwAtom& atom = atoms[i];
        if (kept > 0 && atom.kind == MwAtom::Text && atoms[kept - 1].kind == MwAtom::Text) {
            join(atoms[kept - 1].text, atom.text);
        } else if (kept > 0 && atom.kind == MwAtom::Code && atoms[kept - 1].kind == MwAtom::Code) {
            atoms[kept - 1].text.append(atom.text);
        } else {
            if (kept != i) {
                atoms[kept] = std::move(atom);
            }
            ++kept;
        }
    }
    atoms.erase(atoms.begin() + qsizetype(kept), atoms.end());
}

} // namespace kestrine::markdown_writer
