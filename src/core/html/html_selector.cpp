/*
 * Parses a small part of CSS selector syntax into a list of alternatives, then tests elements
 * against them. Each alternative is an optional element name with attribute tests, and commas
 * separate them. Parsing reads the text once from left to right and throws at the first thing it
 * doesn't know. The queries walk the nodes below a scope in document order, so the scope itself is
 * never a result.
 */
#include "core/html/html_selector.h"

#include "core/errors/app_failure.h"
#include "core/html/html_node.h"

namespace kestrine {

namespace {

// Attribute names may hold a colon ("epub:type", "xml:lang"); after a type it starts a pseudo-class.
bool selectorIsNameChar(QChar c, bool attribute)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c.unicode() >= 0x80
        || (attribute && c == QLatin1Char(':'));
}

bool selectorIsSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f');
}

class SelectorReader final {
public:
    // Keeps a reference, so the string must outlive the reader.
    explicit SelectorReader(const QString& text)
        : _text(text)
    {
    }

    bool atEnd() const { return _pos >= _text.size(); }
    QChar peek() const { return atEnd() ? QChar() : _text.at(_pos); }
    void skipSpaces()
    {
        while (!atEnd() && selectorIsSpace(peek())) {
            ++_pos;
        }
    }
    bool take(QChar c)
    {
        // peek() gives a null character at the end, so the end is tested as well.
        if (peek() == c && !atEnd()) {
            ++_pos;
            return true;
        }
        return false;
    }
    QString name(bool attribute = false)
    {
        // Empty when no name character stands here; the caller decides whether that is an error.
        const qsizetype start = _pos;
        while (!atEnd() && selectorIsNameChar(peek(), attribute)) {
            ++_pos;
        }
        return _text.mid(start, _pos - start);
    }
    QString quoted(QChar quote)
    {
        QString value;
        while (!atEnd() && peek() != quote) {
            // Expects the opening quote to be taken. A backslash adds the next character as it
            // stands, so \" doesn't end the value and \41 gives "41".
            if (peek() == QLatin1Char('\\') && _pos + 1 < _text.size()) {
                ++_pos;
            }
            value.append(_text.at(_pos++));
        }
        if (!take(quote)) {
            fail();
        }
        return value;
    }
    [[noreturn]] void fail() const { throw ArgumentError(QStringLiteral("无法识别的选择器：") + _text); }

private:
    const QString& _text;
    qsizetype _pos = 0;
};

} // namespace

HtmlSelector HtmlSelector::parse(const QString& selector)
{
    HtmlSelector result;
    SelectorReader in(selector);
    in.skipSpaces();
    while (true) {
        Compound compound;
        // Tells "*", which leaves the type empty, from nothing at all. An empty selector and the
        // "p," that ends in a comma both fail on it.
        bool any = false;
        if (in.take(QLatin1Char('*'))) {
            any = true;
        } else {
            compound.type = in.name().toLower();
            any = !compound.type.isEmpty();
        }
        while (in.take(QLatin1Char('['))) {
            in.skipSpaces();
            // Lowered because findAttribute compares names exactly. A test without "=" keeps
            // nullopt, which asks just for the attribute to be there.
            AttributeTest test { in.name(true).toLower(), std::nullopt };
            if (test.name.isEmpty()) {
                in.fail();
            }
            in.skipSpaces();
            if (in.take(QLatin1Char('='))) {
                in.skipSpaces();
                if (in.take(QLatin1Char('"'))) {
                    test.value = in.quoted(QLatin1Char('"'));
                } else if (in.take(QLatin1Char('\''))) {
                    test.value = in.quoted(QLatin1Char('\''));
                } else {
                    // An unquoted value ends at the first character that is no name character, a
                    // colon included, and can't be empty; a quoted one can.
                    test.value = in.name();
                    if (test.value->isEmpty()) {
                        in.fail();
                    }
                }
                in.skipSpaces();
            }
            if (!in.take(QLatin1Char(']'))) {
                in.fail();
            }
            compound.attributes.push_back(std::move(test));
            any = true;
        }
        if (!any) {
            in.fail();
        }
        result._groups.push_back(std::move(compound));
        in.skipSpaces();
        if (in.atEnd()) {
            break;
        }
        // After an alternative there may be a comma or the end. "div p", "ul > li", ".note" and
        // "#top" therefore throw instead of matching something else.
        if (!in.take(QLatin1Char(','))) {
            in.fail();
        }
        in.skipSpaces();
    }
    return result;
}

bool HtmlSelector::matches(const HtmlNode& node) const
{
    if (!node.isElement()) {
        return false;
    }
    for (const Compound& compound : _groups) {
        // An empty type fits every element. Case is ignored since the type was lowered, while SVG
        // names such as "linearGradient" keep their capitals.
        if (!compound.type.isEmpty()
            && (node.name().size() != compound.type.size()
                || node.name().compare(compound.type, Qt::CaseInsensitive) != 0)) {
            continue;
        }
        bool all = true;
        for (const AttributeTest& test : compound.attributes) {
            const HtmlAttribute* found = node.findAttribute(test.name);
            // Values are compared whole and with their case.
            if (!found || (test.value && found->value != *test.value)) {
                all = false;
                break;
            }
        }
        if (all) {
            return true;
        }
    }
    return false;
}

HtmlNode* HtmlSelector::queryFirst(const HtmlNode& scope) const
{
    const HtmlNode* found = nullptr;
    scope.forEachDescendant([&](const HtmlNode& node) {
        if (matches(node)) {
            found = &node;
        }
        // Returning false at the first match ends the walk.
        return found == nullptr;
    });
    return const_cast<HtmlNode*>(found);
}

std::vector<HtmlNode*> HtmlSelector::queryAll(const HtmlNode& scope) const
{
    std::vector<HtmlNode*> found;
    scope.forEachDescendant([&](const HtmlNode& node) {
        if (matches(node)) {
            // An element that fits several alternatives is added once. The tree must not change
            // during the walk, but callers may change it with the finished list.
            found.push_back(const_cast<HtmlNode*>(&node));
        }
    });
    return found;
}

HtmlNode* querySelector(const HtmlNode& scope, const QString& selector)
{
    // Parsed anew at each call; for repeated queries, keep a parsed HtmlSelector.
    return HtmlSelector::parse(selector).queryFirst(scope);
}

std::vector<HtmlNode*> querySelectorAll(const HtmlNode& scope, const QString& selector)
{
    return HtmlSelector::parse(selector).queryAll(scope);
}

} // namespace kestrine
