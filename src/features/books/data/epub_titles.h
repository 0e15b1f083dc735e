#pragma once

#include <QString>

namespace kestrine {

class HtmlNode;

// The titles a book gives its texts: a page's own title element, and the labels of its package's
// markup.
class EpubTitles final {
public:
    EpubTitles() = delete;

    // A page's own title as a browser reads it, from the title element found in its tree (the first
    // of HTML, not SVG's: isPageTitle): its text, decoded already (an HTML parser reads a title's
    // content as text, markup and all), trimmed.
    static QString titleText(const HtmlNode& title);

    // Whether the node is a title element of HTML.
    static bool isPageTitle(const HtmlNode& node);

    // Everything between "<" and ">" removed, then trimmed.
    static QString stripHtmlTags(const QString& html);

    // The character references ("&amp;", "&#8212;", "&#x4E2D;", "&eacute") of text taken from the
    // package's markup read as a page's text reads them (html_references); an unknown name stays as
    // written.
    static QString decodeEntities(const QString& text);
};

} // namespace kestrine
