/*
 * Reduces title elements and package markup to plain title text through shared helpers, keeping no
 * state.
 */
#include "features/books/data/epub_titles.h"

#include "core/html/html_node.h"
#include "core/html/html_references.h"
#include "core/text/text_util.h"
#include "features/books/data/epub_text_search.h"

namespace kestrine {

QString EpubTitles::titleText(const HtmlNode& title)
{
    return text::trim(title.textContent());
}

bool EpubTitles::isPageTitle(const HtmlNode& node)
{
    return node.is(u"title") && node.elementNamespace() == HtmlNode::Namespace::Html;
}

QString EpubTitles::stripHtmlTags(const QString& html)
{
    QString stripped = html;
    // Needs a character between the brackets: "<>" stays, as does a "<" with no ">" after it.
    stripped.remove(EpubTextSearch::regex(R"re(<[^>]+>)re", false));
    return text::trim(stripped);
}

QString EpubTitles::decodeEntities(const QString& text)
{
    // Turns "&lt;" into "<", which stripHtmlTags, if run afterwards, could take for a tag.
    return html_references::decode(text, html_references::Place::Text);
}

} // namespace kestrine
