// The guard's model of the tree builder's stack of open elements and its list of active formatting
// elements: what each tag opens, closes or leaves waiting, and which scopes hold what.
#include "core/html/html_nesting_scanner.h"

#include "core/html/html_tree_rules.h"

#include <algorithm>

namespace kestrine::html_guard {

// Works out what each tag does to a model of the open elements. For a start tag, planHtml only
// computes a plan, pendingAfter can count from that plan before it takes effect, and apply then
// carries it out. Each kind of element has its own list of rising stack positions, so a scope
// question compares the last entries of two lists instead of walking the stack. A formatting
// element is either on the stack, pending after being popped without its end tag, or off the list,
// and the segments' counters must follow each of these changes.
HtmlNestingScanner::Plan HtmlNestingScanner::planHtml(const HtmlGuardTag& tag)
{
    const std::string& name = tag.name;
    Plan plan { .popTo = _stack.size() };
    // Rules can only lower popTo, so when several apply the deepest cut wins.
    const auto popThroughPlan = [&plan](size_t at) {
        if (at != npos) {
            plan.popTo = std::min(plan.popTo, at);
        }
    };
    if (name == "html" || name == "body" || name == "head" || name == "frameset" || (tag.traits & html_rules::kVoid)) {
        plan.push = false;
        if (name == "hr") {
            popThroughPlan(paragraphInButtonScope());
        }
        return plan;
    }
    if ((name == "svg" || name == "math") && tag.selfClosing) {
        plan.push = false;
        return plan;
    }
    if (name == "form" && _formOpen) {
        plan.ignored = true;
        return plan;
    }
    if ((tag.traits & html_rules::kTablePart) && lastHtml("table") < 0) {
        // Outside a table these tags are ignored (col, being void, went above).
        plan.ignored = true;
        return plan;
    }
    if (name == "li" || name == "dd" || name == "dt") {
        popThroughPlan(nearestListItem(name != "li"));
    }
    // The paragraph is looked up on the stack as it stands, so it may lie above what the list item
    // rule already pops; then popTo stays.
    if (tag.traits & html_rules::kClosesParagraph) {
        const size_t paragraph = paragraphInButtonScope();
        if (paragraph != npos && paragraph < plan.popTo) {
            plan.popTo = paragraph;
        }
    }
    // The checks below must see the element that will be on top after the rules above. With div,
    // h1, p open and an h2 that closes paragraphs, popTo becomes 2, then _stack[1], the h1, makes
    // it 1.
    const size_t top = plan.popTo;
    if ((tag.traits & html_rules::kHeading) && top > 0
        && (html_rules::traits(_stack[top - 1].name) & html_rules::kHeading)) {
        plan.popTo = top - 1;
    } else if ((name == "option" || name == "optgroup") && top > 0 && _stack[top - 1].name == "option") {
        plan.popTo = top - 1;
    } else if (name == "button") {
        popThroughPlan(nearestInScope({ "button" }));
    } else if (name == "td" || name == "th") {
        popThroughPlan(nearestInTableScope({ "td", "th" }));
    } else if (name == "tr") {
        popThroughPlan(nearestInTableScope({ "tr" }));
    } else if (name == "tbody" || name == "thead" || name == "tfoot") {
        popThroughPlan(nearestInTableScope({ "tbody", "thead", "tfoot" }));
    } else if (tag.traits & html_rules::kRubyPart) {
        if (nearestInScope({ "ruby" }) != npos) {
            // rp and rt stay inside an open rtc, the other ruby parts close it. With ruby, rtc, rt
            // open, a new rt stops at 2, while an rb goes down to 1.
            size_t to = top;
            while (to > 0
                && (_stack[to - 1].name == "rb" || _stack[to - 1].name == "rp" || _stack[to - 1].name == "rt"
                    || (name != "rp" && name != "rt" && _stack[to - 1].name == "rtc"))) {
                --to;
            }
            plan.popTo = to;
        }
    } else if (name == "a" || name == "nobr") {
        // An open one is closed first, when the tree builder can do so without moving blocks.
        const int id = lastFormatting(name);
        // A pending one is no longer on the stack, so it only leaves the list and nothing is
        // popped for it.
        if (id != 0 && _formatting.at(id).pending) {
            plan.removeId = id;
        } else if (id != 0) {
            const size_t at = stackIndexOf(id);
            if (at != npos && !specialAbove(at)) {
                plan.popTo = std::min(plan.popTo, at);
                plan.removeId = id;
            }
        }
    }
    return plan;
}

int HtmlNestingScanner::pendingAfter(const Plan& plan) const
{
    // Each marker popped takes its segment with it, so the count starts from the segment left
    // current. Elements of the segments that go are not counted.
    size_t segment = _segments.size() - 1;
    for (size_t i = plan.popTo; i < _stack.size(); ++i) {
        segment -= _stack[i].marker ? 1 : 0;
    }
    int pending = _segments[segment].pending;
    for (size_t i = plan.popTo; i < _stack.size(); ++i) {
        const int id = _stack[i].formatId;
        if (id == 0 || id == plan.removeId) {
            continue;
        }
        const auto found = _formatting.find(id);
        if (found != _formatting.end() && !found->second.pending && found->second.segment == segment) {
            ++pending;
        }
    }
    // A pending entry that is removed was already in the segment's count. With 3 pending, two more
    // popped and one pending removed, the result is 3 + 2 - 1 = 4.
    if (plan.removeId != 0) {
        const Formatting& removed = _formatting.at(plan.removeId);
        pending -= removed.pending && removed.segment == segment ? 1 : 0;
    }
    return pending;
}

void HtmlNestingScanner::apply(const Plan& plan)
{
    // The removal comes before the pop, which would otherwise mark the element as pending. Its
    // position is asked first, since stackIndexOf no longer knows a removed id.
    if (plan.removeId != 0) {
        const size_t at = stackIndexOf(plan.removeId);
        removeFormatting(plan.removeId);
        if (at != npos) {
            _stack[at].formatId = 0;
        }
    }
    if (plan.popTo < _stack.size()) {
        pop(plan.popTo);
    }
}

void HtmlNestingScanner::endFormatting(const std::string& name)
{
    const int id = lastFormatting(name);
    if (id == 0) {
        // Not on the list: the nearest element of that name unless a special one comes first.
        popThrough(nearestBeforeSpecial(name));
        return;
    }
    if (_formatting.at(id).pending) {
        removeFormatting(id);
        return;
    }
    const size_t at = stackIndexOf(id);
    if (at == npos || boundaryAbove(at) || specialAbove(at)) {
        // Out of scope it stays; with a block inside, the tree builder moves things about
        // without making the stack shorter.
        return;
    }
    // Off the list first, so that pop leaves only the elements above it pending: with b and i
    // open, the end tag of b pops both, and i alone waits to be copied back.
    removeFormatting(id);
    _stack[at].formatId = 0;
    pop(at);
}

void HtmlNestingScanner::pop(size_t size)
{
    while (_stack.size() > size) {
        Entry& entry = _stack.back();
        if (entry.marker) {
            // Formatting elements after the marker are forgotten, including those already pending.
            // byName may still hold removed ids, for which erase does nothing.
            for (auto& [name, ids] : _segments.back().byName) {
                for (const int id : ids) {
                    _formatting.erase(id);
                }
            }
            _segments.pop_back();
            // One segment must remain, as the other methods call back() without asking.
            if (_segments.empty()) {
                _segments.emplace_back();
            }
        } else if (entry.formatId != 0) {
            if (auto found = _formatting.find(entry.formatId); found != _formatting.end() && !found->second.pending) {
                found->second.pending = true;
                _segments[found->second.segment].pending += 1;
            }
        }
        // index reads the entry, so it must run before the entry leaves the stack.
        index(_stack.size() - 1, false);
        _stack.pop_back();
    }
}
int HtmlNestingScanner::addFormatting(const std::string& name, std::uint64_t key)
{
    Segment& segment = _segments.back();
    // No more than three equal ones after the last marker: the earliest goes.
    std::deque<int>& equal = segment.byKey[key];
    if (equal.size() >= 3) {
        const int earliest = equal.front();
        const size_t at = stackIndexOf(earliest);
        removeFormatting(earliest);
        if (at != npos) {
            // The element stays open and still counts towards the depth. Its id is cleared because
            // index looks ids up with at(), which throws for one that is gone.
            _stack[at].formatId = 0;
        }
    }
    // Ids start at 1, so 0 can mean none, and they are not reused.
    const int id = ++_nextId;
    _formatting.emplace(id, Formatting { .name = name, .key = key, .segment = _segments.size() - 1 });
    segment.live += 1;
    segment.byKey[key].push_back(id);
    segment.byName[name].push_back(id);
    return id;
}

void HtmlNestingScanner::removeFormatting(int id)
{
    const auto found = _formatting.find(id);
    if (found == _formatting.end()) {
        return;
    }
    Segment& segment = _segments[found->second.segment];
    segment.live -= 1;
    if (found->second.pending) {
        segment.pending -= 1;
    }
    // The id leaves byKey at once because the limit of three goes by its size. In byName it stays
    // until lastFormatting trims it.
    std::deque<int>& equal = segment.byKey[found->second.key];
    equal.erase(std::remove(equal.begin(), equal.end(), id), equal.end());
    _formatting.erase(found);
}

int HtmlNestingScanner::lastFormatting(const std::string& name)
{
    std::vector<int>& ids = _segments.back().byName[name];
    while (!ids.empty() && !_formatting.count(ids.back())) {
        ids.pop_back();
    }
    return ids.empty() ? 0 : ids.back();
}

size_t HtmlNestingScanner::stackIndexOf(int formatId) const
{
    const auto found = _formatting.find(formatId);
    // An entry not yet pushed has position -1, which also converts to npos.
    return found == _formatting.end() || found->second.pending ? npos : size_t(found->second.at);
}
size_t HtmlNestingScanner::nearestInScope(
    std::initializer_list<std::string_view> names, std::initializer_list<std::string_view> extra) const
{
    long candidate = -1;
    for (const std::string_view name : names) {
        candidate = std::max(candidate, lastHtml(name));
    }
    long limit = last(_boundaryAt);
    for (const std::string_view name : extra) {
        limit = std::max(limit, lastHtml(name));
    }
    // With p at 2 and button at 4, the limit for button scope is 4 and the result npos; with
    // button at 1 it is 2. A missing name gives -1, which exceeds no limit.
    return candidate > limit ? size_t(candidate) : npos;
}

size_t HtmlNestingScanner::nearestInTableScope(std::initializer_list<std::string_view> names) const
{
    long candidate = -1;
    for (const std::string_view name : names) {
        candidate = std::max(candidate, lastHtml(name));
    }
    return candidate > last(_tableScopeAt) ? size_t(candidate) : npos;
}
size_t HtmlNestingScanner::nearestListItem(bool definition) const
{
    // dd and dt close each other. For ul, li, ul with the inner ul as a stop, the candidate 1 is
    // below 2, so a new li closes nothing.
    const long candidate = definition ? std::max(lastHtml("dd"), lastHtml("dt")) : lastHtml("li");
    const long stop = last(definition ? _stopsDefinitionAt : _stopsListItemAt);
    return candidate > stop ? size_t(candidate) : npos;
}

size_t HtmlNestingScanner::nearestBeforeSpecial(const std::string& name) const
{
    const long candidate = lastHtml(name);
    // Equality is allowed, so an element that is itself special can be found.
    return candidate >= 0 && last(_specialAt) <= candidate ? size_t(candidate) : npos;
}

size_t HtmlNestingScanner::nearestForeign(const std::string& name) const
{
    const auto found = _foreignAt.find(name);
    const long candidate = found == _foreignAt.end() ? -1 : last(found->second);
    return candidate >= 0 && candidate > last(_htmlEntryAt) ? size_t(candidate) : npos;
}

// Removal takes the last position of each list without comparing it, so entries must be taken out
// from the top down and added from the bottom up.
void HtmlNestingScanner::index(size_t at, bool add)
{
    const Entry& entry = _stack[at];
    const auto update = [at, add](std::vector<long>& positions) {
        if (add) {
            positions.push_back(long(at));
        } else {
            positions.pop_back();
        }
    };
    update(entry.foreign ? _foreignAt[entry.name] : _htmlAt[entry.name]);
    if (!entry.foreign) {
        update(_htmlEntryAt);
    }
    if (entry.special) {
        update(_specialAt);
    }
    if (entry.boundary) {
        update(_boundaryAt);
    }
    if (entry.tableScope) {
        update(_tableScopeAt);
    }
    if (entry.stopsListItem) {
        update(_stopsListItemAt);
    }
    if (entry.stopsDefinition) {
        update(_stopsDefinitionAt);
    }
    if (add && entry.formatId != 0) {
        _formatting.at(entry.formatId).at = long(at);
    }
}

void HtmlNestingScanner::push(Entry entry)
{
    _stack.push_back(std::move(entry));
    index(_stack.size() - 1, true);
}

void HtmlNestingScanner::erase(size_t at)
{
    // Everything above moves down by one, so its positions are taken out and listed anew. The
    // formatting list is left alone, so the element must carry neither a marker nor a formatId.
    for (size_t i = _stack.size(); i-- > at;) {
        index(i, false);
    }
    _stack.erase(_stack.begin() + std::ptrdiff_t(at));
    for (size_t i = at; i < _stack.size(); ++i) {
        index(i, true);
    }
}

} // namespace kestrine::html_guard
