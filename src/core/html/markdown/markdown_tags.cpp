/*
 * Sorts HTML elements into the kinds the markdown writer treats alike. A table built once maps
 * element names to an MwTag, and the predicates beside it look at what a name alone cannot tell,
 * such as a class or a namespace. The writer takes the kind first and then lets the predicates
 * change it.
 */
#include "core/html/markdown/markdown_tags.h"

#include "core/html/html_node.h"

#include <QHash>

namespace kestrine::html_markdown {

MwTag mwTagOf(const QString& name)
{
    // The lambda fills the table on the first call; later calls only look names up. The lookup is
    // case-sensitive, so "DIV" would not be found as a block.
    static const QHash<QString, MwTag> tags = [] {
        QHash<QString, MwTag> map;
        // What no browser shows: scripts, styles, templates, the head, the fallback text of frames
        // and embeds, a ruby's parentheses.
        for (const char* hidden :
            { "script", "style", "template", "head", "title", "iframe", "noembed", "noframes", "rp", "datalist" }) {
            map.insert(QString::fromLatin1(hidden), MwTag::Hidden);
        }
        for (const char* block : { "p", "div", "section", "article", "header", "footer", "main", "nav", "aside",
                 "address", "figure", "figcaption", "dl", "dt", "dd", "form", "fieldset", "legend", "details",
                 "summary", "dialog", "hgroup", "center", "search", "option", "optgroup", "body", "html" }) {
            map.insert(QString::fromLatin1(block), MwTag::Block);
        }
        for (const char* list : { "ul", "ol", "menu", "dir" }) {
            map.insert(QString::fromLatin1(list), MwTag::List);
        }
        for (const char* pre : { "pre", "listing", "xmp", "plaintext" }) {
            map.insert(QString::fromLatin1(pre), MwTag::Preformatted);
        }
        for (int level = 1; level <= 6; ++level) {
            // The writer reads the level back from the second character, so a heading's key has to
            // stay "h" and one digit.
            map.insert(QStringLiteral("h%1").arg(level), MwTag::Heading);
        }
        map.insert(QStringLiteral("br"), MwTag::Break);
        map.insert(QStringLiteral("img"), MwTag::Picture);
        map.insert(QStringLiteral("b"), MwTag::Strong);
        map.insert(QStringLiteral("strong"), MwTag::Strong);
        map.insert(QStringLiteral("i"), MwTag::Emphasis);
        map.insert(QStringLiteral("em"), MwTag::Emphasis);
        map.insert(QStringLiteral("a"), MwTag::Link);
        map.insert(QStringLiteral("code"), MwTag::Code);
        map.insert(QStringLiteral("li"), MwTag::Item);
        map.insert(QStringLiteral("blockquote"), MwTag::Quote);
        map.insert(QStringLiteral("table"), MwTag::Table);
        map.insert(QStringLiteral("tr"), MwTag::Row);
        // As a row, a caption inside a table gets a line of its own.
        map.insert(QStringLiteral("caption"), MwTag::Row);
        map.insert(QStringLiteral("td"), MwTag::Cell);
        map.insert(QStringLiteral("th"), MwTag::Cell);
        map.insert(QStringLiteral("hr"), MwTag::Rule);
        return map;
    }();
    // A name not listed, such as "span", is passed through: the writer walks its children in the
    // mode of the text around it.
    return tags.value(name, MwTag::Transparent);
}

// Whether an element of this kind stands among the words around it (rather than apart).
bool mwIsInline(MwTag tag)
{
    return tag == MwTag::Transparent || tag == MwTag::Strong || tag == MwTag::Emphasis || tag == MwTag::Link
        || tag == MwTag::Code || tag == MwTag::Picture;
}

bool mwHasClass(const HtmlNode& element, QStringView name)
{
    // The tokens below are views into this string, so it must outlive the loop. Whole tokens are
    // compared: "big code" has the class "code", "codebox" has not.
    const std::optional<QString> classes = element.attribute(u"class");
    if (!classes) {
        return false;
    }
    for (const QStringView token : QStringView(*classes).split(u' ', Qt::SkipEmptyParts)) {
        if (token == name) {
            return true;
        }
    }
    return false;
}

bool mwIsCodeParagraph(const HtmlNode& element)
{
    return element.is(u"p") && mwHasClass(element, u"code");
}

bool mwIsSvgPicture(const HtmlNode& element)
{
    return element.elementNamespace() == HtmlNode::Namespace::Svg && element.name() == u"image";
}

QString mwPictureAttribute(const HtmlNode& element)
{
    if (mwTagOf(element.name()) == MwTag::Picture) {
        return QStringLiteral("src");
    }
    if (!mwIsSvgPicture(element)) {
        return {};
    }
    // The older name is used only when it stands alone. With both or neither present the answer is
    // "href", so a caller may get a name the image has no attribute for.
    if (!element.attribute(u"href") && element.attribute(u"xlink:href")) {
        return QStringLiteral("xlink:href");
    }
    return QStringLiteral("href");
}

} // namespace kestrine::html_markdown
