#include "core/html/html_nesting_guard.h"

#include "core/html/html_nesting_scanner.h"
#include "core/html/html_tree_rules.h"

#include <algorithm>

namespace kestrine {

namespace html_guard {

HtmlNestingGuard::Result HtmlNestingScanner::run()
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

size_t HtmlNestingScanner::markup(size_t open)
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
size_t HtmlNestingScanner::cdata(size_t open)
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
size_t HtmlNestingScanner::dropUnterminated(size_t open)
{
    markChanged();
    copyTo(open);
    _copied = _html.size();
    return std::string_view::npos;
}

size_t HtmlNestingScanner::afterBogusComment(size_t from) const
{
    const size_t end = _html.find('>', from);
    return end == std::string_view::npos ? end : end + 1;
}

bool HtmlNestingScanner::readTag(size_t open, size_t nameStart, HtmlGuardTag& tag) const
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
        while (
            i < size && (html_rules::isSpace(_html[i]) || (_html[i] == '/' && i + 1 < size && _html[i + 1] != '>'))) {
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
        while (i < size && !html_rules::isSpace(_html[i]) && _html[i] != '/' && _html[i] != '>' && _html[i] != '=') {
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
            tag.attributesBreakOut = tag.attributesBreakOut || lower == "color" || lower == "face" || lower == "size";
        }
    }
}

size_t HtmlNestingScanner::startTag(HtmlGuardTag& tag)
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

void HtmlNestingScanner::endTag(const HtmlGuardTag& tag)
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
size_t HtmlNestingScanner::rawTextEnd(const HtmlGuardTag& tag) const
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

std::uint64_t HtmlNestingScanner::tagKey(const HtmlGuardTag& tag) const
{
    // The attributes as written stand for the element's attributes; equal ones written
    // differently count as different, which only keeps more of them in mind.
    std::uint64_t key = 1469598103934665603ull;
    for (size_t i = tag.start; i < tag.stop; ++i) {
        key = (key ^ std::uint8_t(_html[i])) * 1099511628211ull;
    }
    return key;
}

void HtmlNestingScanner::markChanged()
{
    if (!_changed) {
        _changed = true;
        _out.reserve(_html.size());
        _out.assign(_html.substr(0, _copied));
    }
}

void HtmlNestingScanner::copyTo(size_t end)
{
    if (end > _copied) {
        if (_changed) {
            _out.append(_html.substr(_copied, end - _copied));
        }
        _copied = end;
    }
}

void HtmlNestingScanner::keepTag(const HtmlGuardTag& tag)
{
    if (!tag.tooManyAttributes) {
        return;
    }
    markChanged();
    copyTo(tag.keepUntil);
    _out.append(tag.selfClosing ? "/>" : ">");
    _copied = tag.stop;
}

void HtmlNestingScanner::keepClosedAtOnce(const HtmlGuardTag& tag)
{
    markChanged();
    copyTo(tag.start);
    // Up to the "/" of "/>", or to the last attribute kept.
    const size_t end = tag.tooManyAttributes ? tag.keepUntil : tag.stop - 2;
    _out.append(_html.substr(tag.start, end - tag.start));
    _out.append("></").append(tag.name).append(">");
    _copied = tag.stop;
}

void HtmlNestingScanner::drop(const HtmlGuardTag& tag)
{
    markChanged();
    copyTo(tag.start);
    _copied = tag.stop;
}

} // namespace html_guard

HtmlNestingGuard::Result HtmlNestingGuard::apply(
    std::string_view html, int maxDepth, int maxAttributes, bool withoutFormatting, bool xhtml)
{
    return html_guard::HtmlNestingScanner(html, maxDepth, maxAttributes, withoutFormatting, xhtml).run();
}

} // namespace kestrine
