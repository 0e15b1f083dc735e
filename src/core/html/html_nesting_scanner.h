#pragma once

// The guard's reading of a page (html_nesting_guard.cpp: its tags, comments and raw text, and the
// page written again without what it leaves out) and its model of how the tree builder nests them
// (html_nesting_stack.cpp: the open elements, the active formatting elements and their scopes).
// Only the guard includes this.

#include "core/html/html_nesting_guard.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrine::html_guard {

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

    HtmlNestingGuard::Result run();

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
    // What a start tag does to the stack: pop down to `popTo`, perhaps drop a formatting entry
    // that only waits to be copied back, and push the element or not.
    struct Plan {
        size_t popTo = 0;
        int removeId = 0;
        bool push = true;
        bool ignored = false;
    };

    // ---- reading the page and writing it again (html_nesting_guard.cpp)

    // Reads the markup at `open` ("<"); returns where reading goes on (npos: the input's end).
    size_t markup(size_t open);
    size_t cdata(size_t open);
    size_t dropUnterminated(size_t open);
    size_t afterBogusComment(size_t from) const;
    // A tag's name and attributes, as the tokenizer reads them; false when the input ends inside it
    // (the parser then drops it).
    bool readTag(size_t open, size_t nameStart, HtmlGuardTag& tag) const;
    size_t startTag(HtmlGuardTag& tag);
    void endTag(const HtmlGuardTag& tag);
    // After a start tag whose content is raw text: where that content ends (npos: not such a tag;
    // the input's size when the text runs to its end).
    size_t rawTextEnd(const HtmlGuardTag& tag) const;
    std::uint64_t tagKey(const HtmlGuardTag& tag) const;
    // The output is written only once something differs from the input.
    void markChanged();
    // Takes the input up to `end` that is not yet taken.
    void copyTo(size_t end);
    void keepTag(const HtmlGuardTag& tag);
    void keepClosedAtOnce(const HtmlGuardTag& tag);
    void drop(const HtmlGuardTag& tag);

    // ---- the open elements and the active formatting elements (html_nesting_stack.cpp)

    Plan planHtml(const HtmlGuardTag& tag);
    // How many formatting elements wait to be copied back after the plan: those popped on the way
    // count, in the segment of the list that is current afterwards.
    int pendingAfter(const Plan& plan) const;
    void apply(const Plan& plan);
    void endFormatting(const std::string& name);
    // Pops the stack down to `size` elements.
    void pop(size_t size);
    void popThrough(size_t at)
    {
        if (at != npos) {
            pop(at);
        }
    }
    void closeParagraph() { popThrough(paragraphInButtonScope()); }
    int addFormatting(const std::string& name, std::uint64_t key);
    void removeFormatting(int id);
    // The last entry of that name after the last marker (0: none).
    int lastFormatting(const std::string& name);
    size_t stackIndexOf(int formatId) const;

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
        std::initializer_list<std::string_view> names, std::initializer_list<std::string_view> extra = {}) const;
    size_t nearestInTableScope(std::initializer_list<std::string_view> names) const;
    size_t paragraphInButtonScope() const { return nearestInScope({ "p" }, { "button" }); }
    size_t nearestHeadingInScope() const { return nearestInScope({ "h1", "h2", "h3", "h4", "h5", "h6" }); }
    // A list item (or dd, dt) closed by the next one: the nearest, unless a special element other
    // than address, div and p stands above it.
    size_t nearestListItem(bool definition) const;
    // "Any other end tag": the nearest element of the name, unless a special one comes first.
    size_t nearestBeforeSpecial(const std::string& name) const;
    // In foreign content an end tag closes the nearest foreign element of its name when only
    // foreign elements stand above it.
    size_t nearestForeign(const std::string& name) const;
    void index(size_t at, bool add);
    void push(Entry entry);
    // Takes one element out of the middle of the stack (a form's end tag does that).
    void erase(size_t at);
    bool inForeign() const { return !_stack.empty() && _stack.back().foreign && !_stack.back().integration; }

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

} // namespace kestrine::html_guard
