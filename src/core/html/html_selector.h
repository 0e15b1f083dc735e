#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

class HtmlNode;

// The CSS selectors the application queries documents with: a type ("p", or "*"), attribute tests
// ("[role]", "[role=\"main\"]", "[role=main]", "[role='main']"), the two together
// ("meta[property=\"og:title\"]") and comma-separated groups of these. Types and attribute names
// match without regard to case, attribute values exactly. Any other form (combinators, classes,
// pseudo-classes) is refused with an ArgumentError when the selector is parsed.
class HtmlSelector final {
public:
    static HtmlSelector parse(const QString& selector);

    bool matches(const HtmlNode& node) const;
    // The first element below `scope` (not `scope` itself) that matches, in document order.
    HtmlNode* queryFirst(const HtmlNode& scope) const;
    // Every element below `scope` that matches, in document order.
    std::vector<HtmlNode*> queryAll(const HtmlNode& scope) const;

private:
    struct AttributeTest {
        QString name;
        std::optional<QString> value;
    };
    struct Compound {
        QString type; // empty for any element
        std::vector<AttributeTest> attributes;
    };
    std::vector<Compound> _groups;
};

// Shorthands that parse the selector on every call.
HtmlNode* querySelector(const HtmlNode& scope, const QString& selector);
std::vector<HtmlNode*> querySelectorAll(const HtmlNode& scope, const QString& selector);

} // namespace kestrine
