#include "core/html/markdown/markdown_inline_run.h"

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

namespace kestrine::html_markdown {

namespace {

// How markdown reads a run of marks between the characters `before` and `after`, with `depth`
// marks open before it.
struct MwMarkRun {
    MwMarkRun(char32_t before, char32_t after, int opens, int closes, int depth)
        : nested(depth - closes > 0)
        , mayOpen(!mwSpaceCode(after) && (mwMaybeLetter(after) || mwMaybePunct(before)))
        , mayClose(!mwSpaceCode(before) && (mwMaybeLetter(before) || mwMaybePunct(after)))
        , closeFails(closes > 0
              && (mwSpaceCode(before) || (mwMaybePunct(before) && mwMaybeLetter(after)) || (nested && mayOpen)))
        , openFails(opens > 0
              && (mwSpaceCode(after) || (mwMaybePunct(after) && mwMaybeLetter(before)) || (nested && mayClose)))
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

} // namespace

bool MwRun::marksStand() const
{
    // The walk of settleMarks up to the first run of marks it would change, without changing it.
    int depth = 0;
    const size_t n = _atoms.size();
    for (size_t i = 0; i < n;) {
        if (!_atoms[i].isMark()) {
            ++i;
            continue;
        }
        size_t e = i;
        int opens = 0;
        int closes = 0;
        for (; e < n && _atoms[e].isMark(); ++e) {
            if (_atoms[e].kind == MwAtom::Open) {
                ++opens;
            } else {
                ++closes;
                if (e != i && _atoms[e - 1].kind == MwAtom::Open && _atoms[e - 1].id == _atoms[e].id) {
                    return false;
                }
            }
        }
        const char32_t before = i == 0 ? u'\n' : lastOf(_atoms[i - 1]);
        const char32_t after = e == n ? u'\n' : firstOf(_atoms[e]);
        if (!MwMarkRun(before, after, opens, closes, depth).stands) {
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
    if (marksStand()) {
        joinAtoms(_atoms);
        return;
    }
    // The list and the index of marks of one paragraph are cut from memory on the stack (and from
    // the heap for a long one) that goes at once: a node allocated and freed for each atom cost more
    // than the settling.
    std::array<std::byte, 8192> room;
    std::pmr::monotonic_buffer_resource memory(room.data(), room.size());
    using Atoms = std::pmr::list<MwAtom>;
    using It = Atoms::iterator;
    Atoms atoms(std::make_move_iterator(_atoms.begin()), std::make_move_iterator(_atoms.end()), &memory);
    _atoms.clear();
    // Each mark's atoms (its opening and its closing, at most), by its id from the lowest here.
    struct MarkAtoms {
        std::array<It, 2> atoms;
        int count = 0;
    };
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
    for (const MwAtom& atom : atoms) {
        if (atom.isMark()) {
            lowest = std::min(lowest, atom.id);
            highest = std::max(highest, atom.id);
        }
    }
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
        while (e != atoms.end() && e->isMark()) {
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
        const MwMarkRun run(before, after, opens, closes, depth);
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
                atoms.insert(e, { MwAtom::Text, false, 0, moved });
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
                atoms.insert(s, { MwAtom::Text, false, 0, moved });
            }
            i = s;
        } else {
            dropAll(s, e, MwAtom::Open);
            previous.reset();
            restart(anchor);
        }
    }
    _atoms.reserve(atoms.size());
    std::move(atoms.begin(), atoms.end(), std::back_inserter(_atoms));
    joinAtoms(_atoms);
}

void MwRun::joinAtoms(std::vector<MwAtom>& atoms)
{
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

} // namespace kestrine::html_markdown
