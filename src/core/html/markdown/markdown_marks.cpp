#include "core/html/markdown/markdown_inline_run.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <list>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrine::html_markdown {

void MwRun::settleMarks()
{
    if (std::none_of(_atoms.begin(), _atoms.end(), [](const MwAtom& atom) { return atom.isMark(); })) {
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
    // Each mark's atoms, by its id.
    std::pmr::unordered_map<int, std::pmr::vector<It>> marks(&memory);
    for (It it = atoms.begin(); it != atoms.end(); ++it) {
        if (it->isMark()) {
            marks[it->id].push_back(it);
        }
    }
    const auto drop = [&](int id) {
        const auto found = marks.find(id);
        if (found != marks.end()) {
            for (const It& atom : found->second) {
                atoms.erase(atom);
            }
            marks.erase(found);
        }
    };
    // Drops the marks whose atoms of `kind` lie in [from, to).
    const auto dropAll = [&](It from, It to, MwAtom::Kind kind) {
        std::vector<int> ids;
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
        // Marks still open around this run (the run closes its own first).
        const bool nested = depth - closes > 0;
        const bool mayOpen = !mwSpaceCode(after) && (mwMaybeLetter(after) || mwMaybePunct(before));
        const bool mayClose = !mwSpaceCode(before) && (mwMaybeLetter(before) || mwMaybePunct(after));
        const bool closeFails = closes > 0
            && (mwSpaceCode(before) || (mwMaybePunct(before) && mwMaybeLetter(after)) || (nested && mayOpen));
        const bool openFails = opens > 0
            && (mwSpaceCode(after) || (mwMaybePunct(after) && mwMaybeLetter(before)) || (nested && mayClose));
        // A mark opening right where another closes makes one run of both, which markdown may
        // pair otherwise than meant.
        if (!closeFails && !openFails && (opens == 0 || closes == 0)) {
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
