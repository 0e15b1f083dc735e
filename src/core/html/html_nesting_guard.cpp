#include "core/html/html_nesting_guard.h"

#include "core/html/html_tree_rules.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kestrine {

namespace {

// Looks names up without making a string of them.
struct HtmlGuardNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};
template <class T> using NameMap = std::unordered_map<std::string, T, HtmlGuardNameHash, std::equal_to<>>;

// Where a text next stands, kept between calls that look from places further and further on: a
// page that never holds it (no "--!>" after its comments) would otherwise be read to its end for
// every place looked from.
struct HtmlGuardNextFind {
    std::string_view needle;
    size_t at = 0;
    bool known = false;

    size_t from(std::string_view html, size_t start)
    {
        if (!known || (at != std::string_view::npos && at < start)) {
            at = html.find(needle, start);
            known = true;
        }
        return at;
    }
};

// One tag as the tokenizer reads it.
struct HtmlGuardTag {
    bool end = false;
    std::string name;
    bool selfClosing = false;
    size_t start = 0;
    size_t stop = 0; // just after ">"
    // Just after the last attribute that may be kept (npos: no more than that many).
    size_t keepUntil = std::string_view::npos;
    bool tooManyAttributes = false;
    // What the tree builder knows of its name (html_rules).
    unsigned traits = 0;
    // A color, face or size attribute, which takes a font element out of foreign content.
    bool attributesBreakOut = false;
};

class HtmlNestingScanner final {
public:
    HtmlNestingScanner(std::string_view html, int maxDepth, int maxAttributes, bool withoutFormatting, bool xhtml)
        : _html(html)
        , _maxDepth(maxDepth)
        , _maxAttributes(maxAttributes)
        , _withoutFormatting(withoutFormatting)
        , _xhtml(xhtml)
    {
        _segments.emplace_back();
    }

    HtmlNestingGuard::Result run()
    {
        size_t i = 0;
        const size_t size = _html.size();
        while (i < size) {
            const size_t open = _html.find('<', i);
            if (open == std::string_view::npos) {
                break;
            }
            i = markup(open);
            if (i == std::string_view::npos) {
                break;
            }
        }
        copyTo(size);
        return { std::move(_out), _changed };
    }

private:
    struct Entry {
        std::string name;
        bool foreign = false; // svg or math
        // Inside it, tags are read as HTML again (svg foreignObject, desc, title; math text points).
        bool integration = false;
        bool special = false;
        bool boundary = false; // of the default scope
        bool tableScope = false; // a boundary of the table scope
        bool stopsListItem = false; // a special element other than address, div, p and li
        bool stopsDefinition = false; // the same for dd and dt
        int formatId = 0;
        bool marker = false;
    };
    struct Formatting {
        std::string name;
        std::uint64_t key = 0;
        bool pending = false; // popped without its own end tag: the tree builder may copy it back
        size_t segment = 0;
        long at = -1; // on the stack, while not pending
    };
    // The list of active formatting elements from one marker on.
    struct Segment {
        NameMap<std::vector<int>> byName;
        std::unordered_map<std::uint64_t, std::deque<int>> byKey;
        int live = 0;
        int pending = 0;
    };

    // Reads the markup at `open` ("<"); returns where reading goes on (npos: the input's end).
    size_t markup(size_t open)
    {
        const size_t size = _html.size();
        if (open + 1 >= size) {
            return size;
        }
        const char next = _html[open + 1];
        if (next == '!') {
            if (_html.compare(open, 9, "<![CDATA[") == 0) {
                return cdata(open);
            }
            if (_html.compare(open, 4, "<!--") == 0) {
                // A comment ends at the first "-->" or "--!>"; "<!-->" and "<!--->" end at once.
                if (open + 4 < size && _html[open + 4] == '>') {
                    return open + 5;
                }
                if (_html.compare(open + 4, 2, "->") == 0) {
                    return open + 6;
                }
                const size_t end = std::min(_commentEnd.from(_html, open + 4), _bangCommentEnd.from(_html, open + 4));
                return end == std::string_view::npos ? std::string_view::npos : _html.find('>', end) + 1;
            }
            return afterBogusComment(open + 2);
        }
        if (next == '?') {
            return afterBogusComment(open + 2);
        }
        if (next == '/') {
            if (open + 2 < size && html_rules::isAlpha(_html[open + 2])) {
                HtmlGuardTag tag;
                tag.end = true;
                if (!readTag(open, open + 2, tag)) {
                    return dropUnterminated(open);
                }
                endTag(tag);
                return tag.stop;
            }
            return afterBogusComment(open + 2);
        }
        if (!html_rules::isAlpha(next)) {
            return open + 1;
        }
        HtmlGuardTag tag;
        if (!readTag(open, open + 1, tag)) {
            return dropUnterminated(open);
        }
        return startTag(tag);
    }

    // Gumbo takes a CDATA section in foreign content as text, and fails an assertion (ending the
    // process) when that text lands in a table's text. In foreign content the section is written
    // as the escaped text it stands for; elsewhere it is a comment up to the next ">" either way,
    // and is written so that gumbo cannot read it as CDATA should the guess be wrong. In XHTML a
    // section is text wherever it stands.
    //
    // Line ends are made one line feed in the page as it is written, before any markup is read (XML
    // and HTML alike): a carriage return right before or inside a section is followed there by
    // the section's "<" or "]", so it stands alone and is a line feed of its own. Written as it is,
    // the line feed after an empty section would join it into one.
    size_t cdata(size_t open)
    {
        markChanged();
        copyTo(open);
        if (!_xhtml && (_stack.empty() || !_stack.back().foreign)) {
            _out.append("<!-");
            _copied = open + 3;
            return afterBogusComment(open + 2);
        }
        // Each of the carriage returns the section follows is followed by another or by the section:
        // each a line feed (made one alone, the last would join a return before it into one).
        for (auto r = _out.rbegin(); r != _out.rend() && *r == '\r'; ++r) {
            *r = '\n';
        }
        const size_t start = open + 9;
        const size_t end = std::min(_html.find("]]>", start), _html.size());
        for (size_t i = start; i < end; ++i) {
            const char c = _html[i];
            if (c == '\r') {
                if (i + 1 == end || _html[i + 1] != '\n') {
                    _out.push_back('\n');
                }
                continue;
            }
            _out.append(c == '<' ? "&lt;" : c == '&' ? "&amp;" : std::string_view(&_html[i], 1));
        }
        _copied = std::min(end + 3, _html.size());
        return end < _html.size() ? end + 3 : std::string_view::npos;
    }

    // A tag the input ends in: the parser drops it, but only after reading all its attributes, each
    // compared with all before it; it goes here already.
    size_t dropUnterminated(size_t open)
    {
        markChanged();
        copyTo(open);
        _copied = _html.size();
        return std::string_view::npos;
    }

    size_t afterBogusComment(size_t from) const
    {
        const size_t end = _html.find('>', from);
        return end == std::string_view::npos ? end : end + 1;
    }

    // A tag's name and attributes, as the tokenizer reads them; false when the input ends inside it
    // (the parser then drops it).
    bool readTag(size_t open, size_t nameStart, HtmlGuardTag& tag) const
    {
        const size_t size = _html.size();
        tag.start = open;
        size_t i = nameStart;
        while (i < size && !html_rules::isSpace(_html[i]) && _html[i] != '/' && _html[i] != '>') {
            tag.name.push_back(html_rules::lower(_html[i]));
            ++i;
        }
        tag.traits = html_rules::traits(tag.name);
        int attributes = 0;
        while (true) {
            while (i < size
                && (html_rules::isSpace(_html[i]) || (_html[i] == '/' && i + 1 < size && _html[i + 1] != '>'))) {
                ++i;
            }
            if (i >= size) {
                return false;
            }
            if (_html[i] == '>') {
                tag.stop = i + 1;
                return true;
            }
            if (_html[i] == '/') {
                if (i + 1 >= size) {
                    return false;
                }
                tag.selfClosing = true;
                tag.stop = i + 2;
                return true;
            }
            // The name: its first character may be anything, then up to a blank, "/", ">" or "=".
            const size_t attributeStart = i++;
            while (
                i < size && !html_rules::isSpace(_html[i]) && _html[i] != '/' && _html[i] != '>' && _html[i] != '=') {
                ++i;
            }
            const std::string_view name = _html.substr(attributeStart, i - attributeStart);
            size_t after = i;
            while (after < size && html_rules::isSpace(_html[after])) {
                ++after;
            }
            if (after < size && _html[after] == '=') {
                i = after + 1;
                while (i < size && html_rules::isSpace(_html[i])) {
                    ++i;
                }
                if (i < size && (_html[i] == '"' || _html[i] == '\'')) {
                    const size_t close = _html.find(_html[i], i + 1);
                    if (close == std::string_view::npos) {
                        return false;
                    }
                    i = close + 1;
                } else {
                    while (i < size && !html_rules::isSpace(_html[i]) && _html[i] != '>') {
                        ++i;
                    }
                }
            }
            if (++attributes == _maxAttributes) {
                tag.keepUntil = i;
            }
            tag.tooManyAttributes = attributes > _maxAttributes;
            if (tag.traits & html_rules::kBreakoutWithAttributes) {
                std::string lower;
                for (const char c : name) {
                    lower.push_back(html_rules::lower(c));
                }
                tag.attributesBreakOut
                    = tag.attributesBreakOut || lower == "color" || lower == "face" || lower == "size";
            }
        }
    }

    size_t startTag(HtmlGuardTag& tag)
    {
        const bool foreign = inForeign()
            && !((tag.traits & html_rules::kBreakout)
                || ((tag.traits & html_rules::kBreakoutWithAttributes) && tag.attributesBreakOut));
        if (!foreign && inForeign()) {
            // A breakout tag ends the foreign content it stands in.
            while (inForeign()) {
                pop(_stack.size() - 1);
            }
        }
        if (_withoutFormatting && !foreign && (tag.traits & html_rules::kFormatting)) {
            drop(tag);
            return tag.stop;
        }
        if (foreign && (tag.traits & html_rules::kSpecial) && tag.name != "title" && tag.name != "style"
            && tag.name != "script") {
            // No svg or math element has such a name; gumbo mistakes one for the HTML element of
            // that name when it looks for a select or a table, and fails an assertion.
            drop(tag);
            _ghosts[tag.name] += 1;
            return tag.stop;
        }
        const size_t raw = foreign ? std::string_view::npos : rawTextEnd(tag);
        if (!foreign && raw != std::string_view::npos) {
            // A leaf whose content is text: never dropped, and not followed into.
            keepTag(tag);
            return raw;
        }
        if (!foreign && tag.name == "plaintext") {
            closeParagraph();
            keepTag(tag);
            return std::string_view::npos;
        }
        Plan plan = foreign ? Plan { .popTo = _stack.size(), .push = !tag.selfClosing } : planHtml(tag);
        // In XHTML "<div/>" is an empty element, which HTML reads as a start tag: it is written as
        // the element with its end tag.
        const bool closedAtOnce = _xhtml && !foreign && tag.selfClosing && plan.push && tag.name != "svg"
            && tag.name != "math" && !(tag.traits & html_rules::kVoid);
        if (plan.ignored) {
            keepTag(tag);
            return tag.stop;
        }
        // The html and body elements the tree builder always opens count too.
        const int depthAfter = 2 + int(plan.popTo) + pendingAfter(plan) + (plan.push ? 1 : 0);
        // The tree builder copies every formatting element after the last marker that is not open
        // back in at the next text: their number is what each piece of text may cost.
        const bool tooMuchFormatting = !foreign && (tag.traits & html_rules::kFormatting)
            && _segments.back().live >= HtmlNestingGuard::kMaxActiveFormatting;
        if (plan.push && !closedAtOnce && (depthAfter > _maxDepth || tooMuchFormatting)) {
            drop(tag);
            _ghosts[tag.name] += 1;
            return tag.stop;
        }
        apply(plan);
        if (closedAtOnce) {
            keepClosedAtOnce(tag);
            return tag.stop;
        }
        if (plan.push) {
            const bool foreignElement = foreign || tag.name == "svg" || tag.name == "math";
            const std::string_view name = tag.name;
            Entry entry { .name = tag.name, .foreign = foreignElement };
            entry.integration = foreign
                && (name == "foreignobject" || name == "desc" || name == "title" || name == "mi" || name == "mo"
                    || name == "mn" || name == "ms" || name == "mtext" || name == "annotation-xml");
            // Foreign elements count as special and as boundaries: that only keeps more in mind.
            entry.special = foreignElement || (tag.traits & html_rules::kSpecial);
            entry.boundary = foreignElement || (tag.traits & html_rules::kScopeBoundary);
            entry.tableScope = foreignElement || (tag.traits & html_rules::kTableScopeBoundary);
            const bool keepsItemsOpen = tag.traits & html_rules::kKeepsItemsOpen;
            entry.stopsListItem = entry.special && !keepsItemsOpen && name != "li";
            entry.stopsDefinition = entry.special && !keepsItemsOpen && name != "dd" && name != "dt";
            if (!foreign && (tag.traits & html_rules::kFormatting)) {
                entry.formatId = addFormatting(tag.name, tagKey(tag));
            }
            if (!foreign && (tag.traits & html_rules::kMarker)) {
                entry.marker = true;
                _segments.emplace_back();
            }
            if (!foreign && name == "form") {
                _formOpen = true;
            }
            push(std::move(entry));
        }
        if (_xhtml && tag.name == "br" && !tag.selfClosing) {
            _brStop = tag.stop;
        }
        keepTag(tag);
        return tag.stop;
    }

    void endTag(const HtmlGuardTag& tag)
    {
        if (_xhtml && tag.name == "br" && tag.start == _brStop) {
            // "<br></br>" is one break in XHTML; HTML reads the end tag as a second one.
            drop(tag);
            return;
        }
        if (auto ghost = _ghosts.find(tag.name); ghost != _ghosts.end() && ghost->second > 0) {
            --ghost->second;
            drop(tag);
            return;
        }
        if (_withoutFormatting && (tag.traits & html_rules::kFormatting)) {
            drop(tag);
            return;
        }
        keepTag(tag);
        if (!_stack.empty() && _stack.back().foreign) {
            if (const size_t at = nearestForeign(tag.name); at != npos) {
                pop(at);
                return;
            }
        }
        const std::string& name = tag.name;
        if (name == "p") {
            popThrough(paragraphInButtonScope());
        } else if (name == "li") {
            popThrough(nearestInScope({ "li" }, { "ol", "ul" }));
        } else if (name == "dd" || name == "dt") {
            popThrough(nearestInScope({ name }));
        } else if (tag.traits & html_rules::kHeading) {
            popThrough(nearestHeadingInScope());
        } else if (name == "form") {
            _formOpen = false;
            if (const size_t at = nearestInScope({ "form" }); at != npos) {
                erase(at);
            }
        } else if (name == "td" || name == "th" || name == "tr" || name == "tbody" || name == "thead" || name == "tfoot"
            || name == "caption" || name == "colgroup" || name == "table") {
            popThrough(nearestInTableScope({ name }));
        } else if (tag.traits & html_rules::kFormatting) {
            endFormatting(name);
        } else if (tag.traits & html_rules::kScopedEnd) {
            popThrough(nearestInScope({ name }));
        } else if (name != "body" && name != "html" && name != "br") {
            popThrough(nearestBeforeSpecial(name));
        }
    }

    // What a start tag does to the stack: pop down to `popTo`, perhaps drop a formatting entry
    // that only waits to be copied back, and push the element or not.
    struct Plan {
        size_t popTo = 0;
        int removeId = 0;
        bool push = true;
        bool ignored = false;
    };

    Plan planHtml(const HtmlGuardTag& tag)
    {
        const std::string& name = tag.name;
        Plan plan { .popTo = _stack.size() };
        const auto popThroughPlan = [&plan](size_t at) {
            if (at != npos) {
                plan.popTo = std::min(plan.popTo, at);
            }
        };
        if (name == "html" || name == "body" || name == "head" || name == "frameset"
            || (tag.traits & html_rules::kVoid)) {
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
        if (tag.traits & html_rules::kClosesParagraph) {
            const size_t paragraph = paragraphInButtonScope();
            if (paragraph != npos && paragraph < plan.popTo) {
                plan.popTo = paragraph;
            }
        }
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

    // How many formatting elements wait to be copied back after the plan: those popped on the way
    // count, in the segment of the list that is current afterwards.
    int pendingAfter(const Plan& plan) const
    {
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
        if (plan.removeId != 0) {
            const Formatting& removed = _formatting.at(plan.removeId);
            pending -= removed.pending && removed.segment == segment ? 1 : 0;
        }
        return pending;
    }

    void apply(const Plan& plan)
    {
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

    void endFormatting(const std::string& name)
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
        removeFormatting(id);
        _stack[at].formatId = 0;
        pop(at);
    }

    // Pops the stack down to `size` elements.
    void pop(size_t size)
    {
        while (_stack.size() > size) {
            Entry& entry = _stack.back();
            if (entry.marker) {
                for (auto& [name, ids] : _segments.back().byName) {
                    for (const int id : ids) {
                        _formatting.erase(id);
                    }
                }
                _segments.pop_back();
                if (_segments.empty()) {
                    _segments.emplace_back();
                }
            } else if (entry.formatId != 0) {
                if (auto found = _formatting.find(entry.formatId);
                    found != _formatting.end() && !found->second.pending) {
                    found->second.pending = true;
                    _segments[found->second.segment].pending += 1;
                }
            }
            index(_stack.size() - 1, false);
            _stack.pop_back();
        }
    }

    void popThrough(size_t at)
    {
        if (at != npos) {
            pop(at);
        }
    }

    void closeParagraph() { popThrough(paragraphInButtonScope()); }

    int addFormatting(const std::string& name, std::uint64_t key)
    {
        Segment& segment = _segments.back();
        // No more than three equal ones after the last marker: the earliest goes.
        std::deque<int>& equal = segment.byKey[key];
        if (equal.size() >= 3) {
            const int earliest = equal.front();
            const size_t at = stackIndexOf(earliest);
            removeFormatting(earliest);
            if (at != npos) {
                _stack[at].formatId = 0;
            }
        }
        const int id = ++_nextId;
        _formatting.emplace(id, Formatting { .name = name, .key = key, .segment = _segments.size() - 1 });
        segment.live += 1;
        segment.byKey[key].push_back(id);
        segment.byName[name].push_back(id);
        return id;
    }

    void removeFormatting(int id)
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
        std::deque<int>& equal = segment.byKey[found->second.key];
        equal.erase(std::remove(equal.begin(), equal.end(), id), equal.end());
        _formatting.erase(found);
    }

    // The last entry of that name after the last marker (0: none).
    int lastFormatting(const std::string& name)
    {
        std::vector<int>& ids = _segments.back().byName[name];
        while (!ids.empty() && !_formatting.count(ids.back())) {
            ids.pop_back();
        }
        return ids.empty() ? 0 : ids.back();
    }

    size_t stackIndexOf(int formatId) const
    {
        const auto found = _formatting.find(formatId);
        return found == _formatting.end() || found->second.pending ? npos : size_t(found->second.at);
    }

    // Positions on the stack by kind, so that each question below is answered at the top.
    static long last(const std::vector<long>& positions) { return positions.empty() ? -1 : positions.back(); }

    long lastHtml(std::string_view name) const
    {
        const auto found = _htmlAt.find(name);
        return found == _htmlAt.end() ? -1 : last(found->second);
    }

    bool specialAbove(size_t at) const { return last(_specialAt) > long(at); }
    bool boundaryAbove(size_t at) const { return last(_boundaryAt) > long(at); }

    // The nearest HTML element of one of `names` with no scope boundary (and none of `extra`)
    // between it and the top.
    size_t nearestInScope(
        std::initializer_list<std::string_view> names, std::initializer_list<std::string_view> extra = {}) const
    {
        long candidate = -1;
        for (const std::string_view name : names) {
            candidate = std::max(candidate, lastHtml(name));
        }
        long limit = last(_boundaryAt);
        for (const std::string_view name : extra) {
            limit = std::max(limit, lastHtml(name));
        }
        return candidate > limit ? size_t(candidate) : npos;
    }

    size_t nearestInTableScope(std::initializer_list<std::string_view> names) const
    {
        long candidate = -1;
        for (const std::string_view name : names) {
            candidate = std::max(candidate, lastHtml(name));
        }
        return candidate > last(_tableScopeAt) ? size_t(candidate) : npos;
    }

    size_t paragraphInButtonScope() const { return nearestInScope({ "p" }, { "button" }); }

    size_t nearestHeadingInScope() const { return nearestInScope({ "h1", "h2", "h3", "h4", "h5", "h6" }); }

    // A list item (or dd, dt) closed by the next one: the nearest, unless a special element other
    // than address, div and p stands above it.
    size_t nearestListItem(bool definition) const
    {
        const long candidate = definition ? std::max(lastHtml("dd"), lastHtml("dt")) : lastHtml("li");
        const long stop = last(definition ? _stopsDefinitionAt : _stopsListItemAt);
        return candidate > stop ? size_t(candidate) : npos;
    }

    // "Any other end tag": the nearest element of the name, unless a special one comes first.
    size_t nearestBeforeSpecial(const std::string& name) const
    {
        const long candidate = lastHtml(name);
        return candidate >= 0 && last(_specialAt) <= candidate ? size_t(candidate) : npos;
    }

    // In foreign content an end tag closes the nearest foreign element of its name when only
    // foreign elements stand above it.
    size_t nearestForeign(const std::string& name) const
    {
        const auto found = _foreignAt.find(name);
        const long candidate = found == _foreignAt.end() ? -1 : last(found->second);
        return candidate >= 0 && candidate > last(_htmlEntryAt) ? size_t(candidate) : npos;
    }

    void index(size_t at, bool add)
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

    void push(Entry entry)
    {
        _stack.push_back(std::move(entry));
        index(_stack.size() - 1, true);
    }

    // Takes one element out of the middle of the stack (a form's end tag does that).
    void erase(size_t at)
    {
        for (size_t i = _stack.size(); i-- > at;) {
            index(i, false);
        }
        _stack.erase(_stack.begin() + std::ptrdiff_t(at));
        for (size_t i = at; i < _stack.size(); ++i) {
            index(i, true);
        }
    }

    bool inForeign() const { return !_stack.empty() && _stack.back().foreign && !_stack.back().integration; }

    // After a start tag whose content is raw text: where that content ends (npos: not such a tag;
    // the input's size when the text runs to its end).
    size_t rawTextEnd(const HtmlGuardTag& tag) const
    {
        if (!(tag.traits & (html_rules::kRawText | html_rules::kEscapableRawText)) || tag.selfClosing) {
            return std::string_view::npos;
        }
        const size_t size = _html.size();
        for (size_t i = _html.find("</", tag.stop); i != std::string_view::npos; i = _html.find("</", i + 2)) {
            size_t j = 0;
            while (j < tag.name.size() && i + 2 + j < size && html_rules::lower(_html[i + 2 + j]) == tag.name[j]) {
                ++j;
            }
            const size_t after = i + 2 + j;
            if (j == tag.name.size() && after < size
                && (html_rules::isSpace(_html[after]) || _html[after] == '/' || _html[after] == '>')) {
                return i;
            }
        }
        return size;
    }

    std::uint64_t tagKey(const HtmlGuardTag& tag) const
    {
        // The attributes as written stand for the element's attributes; equal ones written
        // differently count as different, which only keeps more of them in mind.
        std::uint64_t key = 1469598103934665603ull;
        for (size_t i = tag.start; i < tag.stop; ++i) {
            key = (key ^ std::uint8_t(_html[i])) * 1099511628211ull;
        }
        return key;
    }

    // The output is written only once something differs from the input.
    void markChanged()
    {
        if (!_changed) {
            _changed = true;
            _out.reserve(_html.size());
            _out.assign(_html.substr(0, _copied));
        }
    }

    // Takes the input up to `end` that is not yet taken.
    void copyTo(size_t end)
    {
        if (end > _copied) {
            if (_changed) {
                _out.append(_html.substr(_copied, end - _copied));
            }
            _copied = end;
        }
    }

    void keepTag(const HtmlGuardTag& tag)
    {
        if (!tag.tooManyAttributes) {
            return;
        }
        markChanged();
        copyTo(tag.keepUntil);
        _out.append(tag.selfClosing ? "/>" : ">");
        _copied = tag.stop;
    }

    void keepClosedAtOnce(const HtmlGuardTag& tag)
    {
        markChanged();
        copyTo(tag.start);
        // Up to the "/" of "/>", or to the last attribute kept.
        const size_t end = tag.tooManyAttributes ? tag.keepUntil : tag.stop - 2;
        _out.append(_html.substr(tag.start, end - tag.start));
        _out.append("></").append(tag.name).append(">");
        _copied = tag.stop;
    }

    void drop(const HtmlGuardTag& tag)
    {
        markChanged();
        copyTo(tag.start);
        _copied = tag.stop;
    }

    static constexpr size_t npos = std::string_view::npos;

    std::string_view _html;
    const int _maxDepth;
    const int _maxAttributes;
    const bool _withoutFormatting;
    const bool _xhtml;
    // Just after the last "<br>" start tag read in XHTML.
    size_t _brStop = npos;
    std::string _out;
    size_t _copied = 0;
    bool _changed = false;
    std::vector<Entry> _stack;
    NameMap<std::vector<long>> _htmlAt;
    NameMap<std::vector<long>> _foreignAt;
    std::vector<long> _htmlEntryAt;
    std::vector<long> _specialAt;
    std::vector<long> _boundaryAt;
    std::vector<long> _tableScopeAt;
    std::vector<long> _stopsListItemAt;
    std::vector<long> _stopsDefinitionAt;
    std::unordered_map<int, Formatting> _formatting;
    std::vector<Segment> _segments;
    int _nextId = 0;
    bool _formOpen = false;
    // End tags still owed by dropped start tags, by name.
    NameMap<int> _ghosts;
    // The ends of comments.
    HtmlGuardNextFind _commentEnd { "-->" };
    HtmlGuardNextFind _bangCommentEnd { "--!>" };
};

} // namespace

HtmlNestingGuard::Result HtmlNestingGuard::apply(
    std::string_view html, int maxDepth, int maxAttributes, bool withoutFormatting, bool xhtml)
{
    return HtmlNestingScanner(html, maxDepth, maxAttributes, withoutFormatting, xhtml).run();
}

} // namespace kestrine
