#include "support/page_words.h"

#include "core/html/html_document.h"
#include "core/html/html_node.h"
#include "core/text/shown_breaks.h"
#include "core/text/text_util.h"
#include "core/text/web_encodings.h"
#include "features/books/data/book_page_converter.h"
#include "features/books/data/epub_encodings.h"
#include "features/books/data/plain_text_markdown.h"
#include "features/books/data/web_article_extractor.h"
#include "features/books/data/web_markdown_writer.h"
#include "features/books/data/web_page_fetcher.h"
#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_renderer.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <stdexcept>
#include <vector>

namespace kestrine::page_words {

namespace {

// Elements a browser does not render (display: none in the standard's style sheet, and the text
// that frames and embeds hold for browsers without them). A ruby's parentheses (rp) show: the
// reader lays a ruby out inline, as a browser does that has no ruby layout.
const QSet<QString>& hiddenElements()
{
    static const QSet<QString> names { QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("template"),
        QStringLiteral("head"), QStringLiteral("title"), QStringLiteral("meta"), QStringLiteral("link"),
        QStringLiteral("base"), QStringLiteral("area"), QStringLiteral("param"), QStringLiteral("datalist"),
        QStringLiteral("noembed"), QStringLiteral("noframes"), QStringLiteral("iframe") };
    return names;
}

// Elements that a browser lays out as blocks, list items, table parts: each parts the words before
// it from those inside it and those after it.
const QSet<QString>& blockElements()
{
    static const QSet<QString> names { QStringLiteral("html"), QStringLiteral("body"), QStringLiteral("address"),
        QStringLiteral("blockquote"), QStringLiteral("center"), QStringLiteral("dialog"), QStringLiteral("div"),
        QStringLiteral("figure"), QStringLiteral("figcaption"), QStringLiteral("footer"), QStringLiteral("form"),
        QStringLiteral("header"), QStringLiteral("hr"), QStringLiteral("legend"), QStringLiteral("listing"),
        QStringLiteral("main"), QStringLiteral("p"), QStringLiteral("plaintext"), QStringLiteral("pre"),
        QStringLiteral("search"), QStringLiteral("xmp"), QStringLiteral("details"), QStringLiteral("summary"),
        QStringLiteral("article"), QStringLiteral("aside"), QStringLiteral("h1"), QStringLiteral("h2"),
        QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"),
        QStringLiteral("hgroup"), QStringLiteral("nav"), QStringLiteral("section"), QStringLiteral("dir"),
        QStringLiteral("dd"), QStringLiteral("dl"), QStringLiteral("dt"), QStringLiteral("menu"), QStringLiteral("ol"),
        QStringLiteral("ul"), QStringLiteral("li"), QStringLiteral("fieldset"), QStringLiteral("optgroup"),
        QStringLiteral("option"), QStringLiteral("table"), QStringLiteral("caption"), QStringLiteral("thead"),
        QStringLiteral("tbody"), QStringLiteral("tfoot"), QStringLiteral("tr"), QStringLiteral("td"),
        QStringLiteral("th") };
    return names;
}

// The namespaces a reading system knows an element of a page by.
const QString kPageWordsEpub = QStringLiteral("http://www.idpf.org/2007/ops");

// The namespace an XML reader gives an HTML element of the tree: the one the nearest declaration of
// its name's prefix (xmlns:prefix, or xmlns for none) on it or an ancestor names; EPUB's for "epub"
// when nothing declares it, as reading systems take it.
QString declaredNamespace(const HtmlNode& element)
{
    const QString& name = element.name();
    const qsizetype colon = name.indexOf(u':');
    const QString prefix = colon < 0 ? QString() : name.left(colon);
    const QString declaration = prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix;
    for (const HtmlNode* at = &element; at; at = at->parent()) {
        if (const std::optional<QString> uri = at->isElement() ? at->attribute(declaration) : std::nullopt) {
            return *uri;
        }
    }
    return prefix == u"epub" ? kPageWordsEpub : QString();
}

// The namespace an element stands in, worked out here from the page's own tree as a browser's
// parser places it, without the namespace the application's parsers gave the node: "svg" and "math"
// open SVG's and MathML's in HTML content; inside them an element keeps its parent's, except where
// HTML comes back (an SVG foreignObject, desc or title, a MathML annotation-xml that holds HTML, and
// a MathML text element but for its mglyph and malignmark), and an svg in an annotation-xml is SVG.
enum class PageWordsSpace : quint8 { Html, Svg, MathMl };

bool sameName(const HtmlNode& element, QStringView name)
{
    return element.name().compare(name, Qt::CaseInsensitive) == 0;
}

// Whether the children of an element in `space` are read as HTML.
bool holdsHtml(const HtmlNode& element, PageWordsSpace space)
{
    switch (space) {
    case PageWordsSpace::Html:
        return true;
    case PageWordsSpace::Svg:
        return sameName(element, u"foreignObject") || sameName(element, u"desc") || sameName(element, u"title");
    case PageWordsSpace::MathMl: {
        if (sameName(element, u"annotation-xml")) {
            const QString encoding = element.attributeOr(u"encoding").toLower();
            return encoding == u"text/html" || encoding == u"application/xhtml+xml";
        }
        return false;
    }
    }
    return true;
}

bool isMathText(const HtmlNode& element, PageWordsSpace space)
{
    static const QStringList names { QStringLiteral("mi"), QStringLiteral("mo"), QStringLiteral("mn"),
        QStringLiteral("ms"), QStringLiteral("mtext") };
    return space == PageWordsSpace::MathMl && names.contains(element.name(), Qt::CaseInsensitive);
}

PageWordsSpace spaceOf(const HtmlNode& element, const HtmlNode& parent, PageWordsSpace parentSpace)
{
    if (isMathText(parent, parentSpace) && (sameName(element, u"mglyph") || sameName(element, u"malignmark"))) {
        return PageWordsSpace::MathMl;
    }
    if (holdsHtml(parent, parentSpace) || isMathText(parent, parentSpace)) {
        return sameName(element, u"svg") ? PageWordsSpace::Svg
            : sameName(element, u"math") ? PageWordsSpace::MathMl
                                         : PageWordsSpace::Html;
    }
    if (parentSpace == PageWordsSpace::MathMl && sameName(parent, u"annotation-xml") && sameName(element, u"svg")) {
        return PageWordsSpace::Svg;
    }
    return parentSpace;
}

// What a browser never renders that its name alone does not tell: SVG's never-rendered elements,
// the children of a MathML semantics or maction after the first (MathML's style sheet), and the
// cases of an EPUB switch, told by their namespace whatever prefix the page gives them (a reading
// system that renders none of the namespaces they ask for shows the switch's default).
bool neverRendered(const HtmlNode& element, PageWordsSpace space, const HtmlNode& parent, PageWordsSpace parentSpace)
{
    static const QStringList svg { QStringLiteral("clipPath"), QStringLiteral("defs"), QStringLiteral("desc"),
        QStringLiteral("linearGradient"), QStringLiteral("marker"), QStringLiteral("mask"), QStringLiteral("metadata"),
        QStringLiteral("pattern"), QStringLiteral("radialGradient"), QStringLiteral("symbol") };
    switch (space) {
    case PageWordsSpace::Svg:
        return svg.contains(element.name(), Qt::CaseInsensitive);
    case PageWordsSpace::MathMl: {
        if (parentSpace != PageWordsSpace::MathMl
            || (!sameName(parent, u"semantics") && !sameName(parent, u"maction"))) {
            return false;
        }
        const HtmlNode* first = parent.firstChild();
        while (first && !first->isElement()) {
            first = first->nextSibling();
        }
        return first != &element;
    }
    case PageWordsSpace::Html:
        return element.name().section(u':', -1) == u"case" && declaredNamespace(element) == kPageWordsEpub;
    }
    return false;
}

// The values a style attribute gives `display` and `visibility`, as a browser's cascade takes them
// from it: comments are no part of it, the last declaration of a property counts unless an earlier
// one was important and it is not, and values are read in any case.
struct PageWordsStyle {
    QString display;
    QString visibility;
};

PageWordsStyle styleOf(const HtmlNode& element)
{
    PageWordsStyle style;
    const std::optional<QString> attribute = element.attribute(u"style");
    if (!attribute) {
        return style;
    }
    static const QRegularExpression comment(QStringLiteral("/\\*[\\s\\S]*?(?:\\*/|$)"));
    static const QRegularExpression declaration(
        QStringLiteral("(?:^|;)\\s*(display|visibility)\\s*:\\s*([^;!]*?)\\s*(!\\s*important)?\\s*(?=;|$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = *attribute;
    text.remove(comment);
    bool importantDisplay = false;
    bool importantVisibility = false;
    for (auto it = declaration.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const bool important = match.hasCaptured(3);
        const bool display = match.captured(1).compare(u"display", Qt::CaseInsensitive) == 0;
        bool& wasImportant = display ? importantDisplay : importantVisibility;
        if (wasImportant && !important) {
            continue;
        }
        const QString value = match.captured(2).toLower();
        // A visibility that is no keyword of its own (inherit, unset) leaves the parent's.
        if (!display && value != u"hidden" && value != u"collapse" && value != u"visible" && value != u"initial") {
            continue;
        }
        (display ? style.display : style.visibility) = value;
        wasImportant = important;
    }
    return style;
}

// Whether a browser lays the element out at all: an HTML element with the hidden attribute is not
// (the user agent's style, which its own display replaces, except for "until-found", which keeps
// its words from showing until a search finds them), nor one whose style's display is none.
bool laidOut(const HtmlNode& element, PageWordsSpace space, const PageWordsStyle& style)
{
    if (space == PageWordsSpace::Html) {
        if (const std::optional<QString> hidden = element.attribute(u"hidden")) {
            if (hidden->trimmed().toLower() == u"until-found") {
                return false;
            }
            if (style.display.isEmpty()) {
                return false;
            }
        }
        // The browser's own style: "dialog:not([open]) { display: none }".
        if (sameName(element, u"dialog") && !element.attribute(u"open") && style.display.isEmpty()) {
            return false;
        }
    }
    // SVG's display attribute, which a style's display overrides.
    if (space == PageWordsSpace::Svg && style.display.isEmpty()
        && element.attribute(u"display").value_or(QString()).trimmed().toLower() == u"none") {
        return false;
    }
    return style.display != u"none";
}

// Whether a browser renders a child of an SVG switch: the first of its element children whose
// conditions it takes (no required extension but HTML and MathML, a system language of the reader's,
// Chinese or English; required features count for nothing in today's browsers).
bool switchConditionsHold(const HtmlNode& element)
{
    if (const std::optional<QString> extensions = element.attribute(u"requiredExtensions")) {
        const QStringList all = extensions->split(u' ', Qt::SkipEmptyParts);
        if (all.isEmpty()) {
            return false;
        }
        for (const QString& extension : all) {
            if (extension != u"http://www.w3.org/1999/xhtml" && extension != u"http://www.w3.org/1998/Math/MathML") {
                return false;
            }
        }
    }
    if (const std::optional<QString> languages = element.attribute(u"systemLanguage")) {
        static const QRegularExpression ours(
            QStringLiteral("^\\s*(en|zh)(-|\\s*$)"), QRegularExpression::CaseInsensitiveOption);
        for (const QString& language : languages->split(u',')) {
            if (ours.match(language).hasMatch()) {
                return true;
            }
        }
        return false;
    }
    return true;
}

bool unrenderedSwitchBranch(
    const HtmlNode& element, PageWordsSpace space, const HtmlNode& parent, PageWordsSpace parentSpace)
{
    if (space != PageWordsSpace::Svg || parentSpace != PageWordsSpace::Svg || !sameName(parent, u"switch")) {
        return false;
    }
    if (!switchConditionsHold(element)) {
        return true;
    }
    for (const HtmlNode* before = element.previousSibling(); before; before = before->previousSibling()) {
        if (before->isElement() && switchConditionsHold(*before)) {
            return true;
        }
    }
    return false;
}

// What a browser lays out apart from the words around it though it is no block: a ruby's
// annotation set over its base (where no parenthesis before it is shown instead), the parts of a
// MathML fraction, a base and what is set under, over or as a root's index; and text for screen
// readers only, which its class or a clip of nothing places out of sight (kept, its words apart).
bool laidOutApart(const HtmlNode& element, PageWordsSpace space, const HtmlNode& parent, PageWordsSpace parentSpace)
{
    if (space == PageWordsSpace::MathMl) {
        static const QStringList stacked { QStringLiteral("mfrac"), QStringLiteral("munder"), QStringLiteral("mover"),
            QStringLiteral("munderover"), QStringLiteral("mroot") };
        return parentSpace == PageWordsSpace::MathMl && stacked.contains(parent.name().toLower());
    }
    if (space != PageWordsSpace::Html) {
        return false;
    }
    if (sameName(element, u"rt")) {
        const HtmlNode* before = element.previousSibling();
        while (before && !before->isElement()) {
            before = before->previousSibling();
        }
        return !before || !sameName(*before, u"rp");
    }
    static const QRegularExpression screenReaderClass(
        QStringLiteral("(^|\\s)(sr-only|visually-hidden|visuallyhidden|screen-reader-text|screen-reader-only|"
                       "element-invisible|a11y-hidden|u-visually-hidden|hidden-visually|assistive-text)(\\s|$)"));
    static const QRegularExpression clipped(
        QStringLiteral(
            "clip\\s*:\\s*rect\\(\\s*(0|1px\\s*,?\\s*1px\\s*,?\\s*1px\\s*,?\\s*1px)|clip-path\\s*:\\s*inset\\(\\s*50%"),
        QRegularExpression::CaseInsensitiveOption);
    return screenReaderClass.match(element.attribute(u"class").value_or(QString())).hasMatch()
        || clipped.match(element.attribute(u"style").value_or(QString())).hasMatch();
}

// The first number of an SVG length or list of lengths; 0 for none.
double svgLength(const std::optional<QString>& value)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?[0-9]*\\.?[0-9]+)"));
    const QRegularExpressionMatch match = number.match(value.value_or(QString()));
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

// Where SVG places the words of a text span that sets no y of its own: where its previous element
// sibling, when that is a span with a y, else its parent places them (a text element at its y, or 0).
double svgY(const HtmlNode& element)
{
    if (element.attribute(u"y")) {
        return svgLength(element.attribute(u"y"));
    }
    if (element.name() != u"tspan") {
        return 0;
    }
    const HtmlNode* before = element.previousSibling();
    while (before && !before->isElement()) {
        before = before->previousSibling();
    }
    if (before && before->name() == u"tspan" && before->attribute(u"y")) {
        return svgLength(before->attribute(u"y"));
    }
    const HtmlNode* parent = element.parent();
    if (!parent || !parent->isElement()) {
        return 0;
    }
    return parent->attribute(u"y") ? svgLength(parent->attribute(u"y")) : 0;
}

// SVG lays out each text element apart; in it, a text span that moves to another line (a dy whose
// first length is not 0, or a y other than where the words before it stand) parts its words from
// those before it, and spans along one line keep a word whole.
bool svgText(const HtmlNode& element, PageWordsSpace space)
{
    return space == PageWordsSpace::Svg && element.name() == u"text";
}

bool svgNewLine(const HtmlNode& element, PageWordsSpace space)
{
    if (space != PageWordsSpace::Svg || element.name() != u"tspan") {
        return false;
    }
    if (svgLength(element.attribute(u"dy")) != 0) {
        return true;
    }
    if (!element.attribute(u"y")) {
        return false;
    }
    const HtmlNode* before = element.previousSibling();
    while (before && !before->isElement()) {
        before = before->previousSibling();
    }
    const HtmlNode* placing = before && before->name() == u"tspan" ? before : element.parent();
    return !placing || svgY(*placing) != svgLength(element.attribute(u"y"));
}

void collectShown(const HtmlNode& root, const QStringList& leftOut, QString& out)
{
    // An explicit stack: pages nest up to the parser's depth bound. `shown`: whether the words
    // below the node are visible (a hidden element's words are not, unless an element inside it is
    // made visible again; they still take their place).
    struct Step {
        const HtmlNode* node;
        const HtmlNode* next;
        PageWordsSpace space;
        bool block;
        bool shown;
    };
    // The root's place: under an element the page does not lay out, nothing of it shows; its words
    // are visible as the nearest element around it (or itself) that says so has them.
    QString visibility;
    for (const HtmlNode* around = &root; around; around = around->parent()) {
        if (!around->isElement()) {
            continue;
        }
        const PageWordsStyle style = styleOf(*around);
        if (!laidOut(*around, PageWordsSpace::Html, style)) {
            return;
        }
        if (visibility.isEmpty()) {
            visibility = style.visibility;
        }
    }
    const bool rootShown = visibility.isEmpty() || visibility == u"visible" || visibility == u"initial";
    std::vector<Step> stack { { &root, root.firstChild(), PageWordsSpace::Html, false, rootShown } };
    while (!stack.empty()) {
        Step& step = stack.back();
        if (!step.next) {
            if (step.block) {
                out.append(u'\n');
            }
            stack.pop_back();
            continue;
        }
        const HtmlNode& child = *step.next;
        step.next = child.nextSibling();
        if (child.isText()) {
            if (step.shown) {
                out.append(child.text());
            }
            continue;
        }
        if (!child.isElement()) {
            continue;
        }
        const PageWordsSpace space = spaceOf(child, *step.node, step.space);
        if (hiddenElements().contains(child.name()) || leftOut.contains(child.name())
            || neverRendered(child, space, *step.node, step.space)
            || unrenderedSwitchBranch(child, space, *step.node, step.space)) {
            continue;
        }
        const PageWordsStyle style = styleOf(child);
        if (!laidOut(child, space, style)) {
            continue;
        }
        if (child.is(u"br")) {
            out.append(u'\n');
            continue;
        }
        const bool block = blockElements().contains(child.name()) || svgText(child, space)
            || laidOutApart(child, space, *step.node, step.space);
        if (block || svgNewLine(child, space)) {
            out.append(u'\n');
        }
        const bool shown = style.visibility.isEmpty()
            ? step.shown
            : style.visibility == u"visible" || style.visibility == u"initial";
        stack.push_back({ &child, child.firstChild(), space, block, shown });
    }
}

// A picture of one pixel for every image: the reader shows pictures, not their descriptions.
MarkdownImage pageWordsPicture(const MarkdownImageRequest&)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return MarkdownImage::picture(image);
}

// The controls a browser shows as nothing (it draws them with no width).
bool shownAsNothing(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
}

QString joined(const QStringList& words, qsizetype from, qsizetype count)
{
    return words.mid(std::max<qsizetype>(0, from), count).join(u' ');
}

// The encoding a browser reads a page's bytes in, found by the oracle's own reading of what names it
// (not the imports' sniffer): a byte order mark; the answer's charset; an XHTML page's XML
// declaration before its metas, an HTML page's after them; of the metas, the first that names an
// encoding, looked for over the whole page with its comments and the text of its scripts, styles,
// titles and text areas taken out. None when nothing names one (the import's reading is then taken
// as it is). `skip`: the byte order mark's bytes. Plain text names its encoding nowhere inside.
std::optional<text::WebEncoding> pageEncoding(
    const QByteArray& page, bool xhtml, bool plain, const QByteArray& contentType, qsizetype& skip)
{
    skip = 0;
    if (page.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
        return text::WebEncoding::Utf8;
    }
    if (page.startsWith("\xFE\xFF") || page.startsWith("\xFF\xFE")) {
        skip = 2;
        return page.startsWith("\xFE\xFF") ? text::WebEncoding::Utf16Be : text::WebEncoding::Utf16Le;
    }
    const auto named = [](const QString& label) { return text::webEncodingForLabel(label.trimmed().toLatin1()); };
    // As ASCII bytes name them: UTF-16 there is UTF-8; a meta's x-user-defined is windows-1252.
    const auto asAscii
        = [](std::optional<text::WebEncoding> encoding, bool meta = true) -> std::optional<text::WebEncoding> {
        if (encoding == text::WebEncoding::Utf16Be || encoding == text::WebEncoding::Utf16Le) {
            return text::WebEncoding::Utf8;
        }
        if (meta && encoding == text::WebEncoding::XUserDefined) {
            return text::WebEncoding::Windows1252;
        }
        return encoding;
    };
    static const QRegularExpression sent(
        QStringLiteral(";\\s*charset\\s*=\\s*\"?([^\";\\s]+)"), QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = sent.match(QString::fromLatin1(contentType)); match.hasMatch()) {
        if (const std::optional<text::WebEncoding> encoding = named(match.captured(1))) {
            return encoding;
        }
    }
    if (plain) {
        return std::nullopt;
    }
    const QString ascii = QString::fromLatin1(page);
    static const QRegularExpression declaration(QStringLiteral("^<\\?xml[^>]*?encoding\\s*=\\s*([\"'])([^\"']*)\\1"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch declared = declaration.match(ascii);
    const std::optional<text::WebEncoding> fromDeclaration
        = declared.hasMatch() ? asAscii(named(declared.captured(2)), false) : std::nullopt;
    if (xhtml && fromDeclaration) {
        return fromDeclaration;
    }
    static const QRegularExpression hiddenFromTags(
        QStringLiteral("<!--[\\s\\S]*?-->|<(script|style|title|textarea)\\b[^>]*>[\\s\\S]*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression meta(
        QStringLiteral("<meta[\\s/]([^>]*)>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(
        QStringLiteral("([^\\s=/>]+)(?:\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+))?"));
    static const QRegularExpression contentCharset(
        QStringLiteral("charset\\s*=\\s*[\"']?([^\"'\\s;]+)"), QRegularExpression::CaseInsensitiveOption);
    QString tags = ascii;
    tags.remove(hiddenFromTags);
    for (auto metas = meta.globalMatch(tags); metas.hasNext();) {
        const QString attributes = metas.next().captured(1);
        std::optional<text::WebEncoding> charset;
        std::optional<text::WebEncoding> content;
        bool pragma = false;
        for (auto it = attribute.globalMatch(attributes); it.hasNext();) {
            const QRegularExpressionMatch pair = it.next();
            QString value = pair.captured(2);
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')) {
                value = value.mid(1, value.size() - 2);
            }
            const QString name = pair.captured(1).toLower();
            if (name == u"charset" && !charset) {
                charset = named(value);
            } else if (name == u"http-equiv") {
                pragma = pragma || value.trimmed().toLower() == u"content-type";
            } else if (name == u"content" && !content) {
                if (const QRegularExpressionMatch found = contentCharset.match(value); found.hasMatch()) {
                    content = named(found.captured(1));
                }
            }
        }
        if (charset) {
            return asAscii(charset);
        }
        if (content && pragma) {
            return asAscii(content);
        }
    }
    return fromDeclaration;
}

// Where the text the import read parts from the page's text as the oracle reads its bytes: none when
// they are the same, or the oracle finds nothing naming the encoding.
std::optional<Difference> readOtherwise(
    const QByteArray& page, bool xhtml, bool plain, const QByteArray& contentType, QString imported)
{
    qsizetype skip = 0;
    const std::optional<text::WebEncoding> encoding = pageEncoding(page, xhtml, plain, contentType, skip);
    if (!encoding) {
        return std::nullopt;
    }
    std::optional<QString> shown = *encoding == text::WebEncoding::Replacement
        ? std::optional(QString(QChar::ReplacementCharacter))
        : text::decodeWeb(*encoding, QByteArrayView(page).sliced(skip));
    if (!shown) {
        return std::nullopt;
    }
    // The controls a browser shows as nothing are no part of what either reads; the web import leaves
    // them out of the page, the book's parser makes them replacement characters.
    shown->removeIf(shownAsNothing);
    imported.removeIf(shownAsNothing);
    if (imported.startsWith(QChar(0xFEFF))) {
        imported.remove(0, 1);
    }
    return *shown == imported ? std::nullopt : compare(splitWords(*shown), splitWords(imported));
}

} // namespace

QStringList splitWords(const QString& text)
{
    QStringList words;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text::isWhitespace(text.at(i))) {
            ++i;
        }
        const qsizetype start = i;
        while (i < text.size() && !text::isWhitespace(text.at(i))) {
            ++i;
        }
        if (i > start) {
            words.append(text.mid(start, i - start));
        }
    }
    return words;
}

QStringList browserWords(const HtmlNode& root, const QStringList& leftOut)
{
    QString shown;
    collectShown(root, leftOut, shown);
    return splitWords(shown);
}

QStringList readerLines(const QString& markdown, bool math)
{
    MarkdownOptions options;
    options.math = math;
    options.highlightCode = false;
    options.images = pageWordsPicture;
    QTextDocument document;
    MarkdownRenderer(options).renderDocument(document, markdown);
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString text;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                continue;
            }
            if (format.objectType() != QTextFormat::NoObject) {
                // A formula shows its source where it cannot be typeset here.
                text.append(format.stringProperty(kMarkdownSourceProperty));
                continue;
            }
            // The breaks the view shows in a run too long to lay out unbroken are no characters of
            // the text (a copy leaves them out).
            const bool shownBreaks = format.boolProperty(kMarkdownShownBreaksProperty);
            for (const QChar c : fragment.text()) {
                if (shownBreaks && c == QChar(kShownBreak)) {
                    continue;
                }
                text.append(c == QChar::LineSeparator || c == QChar::ParagraphSeparator ? QChar(u'\n') : c);
            }
        }
        lines.append(text.split(u'\n'));
    }
    // A frame (a quotation's) has an empty block of the document before it.
    while (!lines.isEmpty() && lines.front().isEmpty()) {
        lines.removeFirst();
    }
    while (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QStringList readerWords(const QString& markdown, bool math)
{
    return splitWords(readerLines(markdown, math).join(u'\n'));
}

std::optional<Difference> compare(const QStringList& page, const QStringList& readerShown)
{
    // The renderer writes some lists' markers as text (a list that starts at another number than 1,
    // one on its parent item's line): a marker before the page's next word is no word of the page.
    static const QRegularExpression marker(QStringLiteral("^(?:[\\x{2022}\\x{25E6}\\x{25AA}]|[0-9]{1,9}\\.)$"));
    QStringList reader;
    reader.reserve(readerShown.size());
    qsizetype i = 0;
    for (qsizetype j = 0; j < readerShown.size(); ++j) {
        const qsizetype at = reader.size();
        // The fewest markers after which the reader goes on with the page's word (or both end).
        for (qsizetype after = j; (at >= page.size() || readerShown.at(after) != page.at(at))
             && marker.match(readerShown.at(after)).hasMatch();) {
            ++after;
            if (after == readerShown.size() ? at >= page.size()
                                            : at < page.size() && readerShown.at(after) == page.at(at)) {
                j = after;
                break;
            }
            if (after == readerShown.size()) {
                break;
            }
        }
        if (j == readerShown.size()) {
            break;
        }
        reader.append(readerShown.at(j));
    }
    while (i < page.size() && i < reader.size() && page.at(i) == reader.at(i)) {
        ++i;
    }
    if (i == page.size() && i == reader.size()) {
        return std::nullopt;
    }
    Difference difference;
    difference.at = i;
    const auto pageAt = [&](qsizetype k) { return k < page.size() ? page.at(k) : QString(); };
    const auto readerAt = [&](qsizetype k) { return k < reader.size() ? reader.at(k) : QString(); };
    if (i + 1 < page.size() && readerAt(i) == pageAt(i) + pageAt(i + 1)) {
        difference.kind = QStringLiteral("glued");
    } else if (i + 1 < reader.size() && pageAt(i) == readerAt(i) + readerAt(i + 1)) {
        difference.kind = QStringLiteral("split");
    } else if (i < page.size() && pageAt(i + 1) == readerAt(i)) {
        difference.kind = QStringLiteral("lost");
    } else if (i < reader.size() && pageAt(i) == readerAt(i + 1)) {
        difference.kind = QStringLiteral("added");
    } else {
        difference.kind = QStringLiteral("changed");
    }
    difference.page = page.mid(std::max<qsizetype>(0, i - 3), 8);
    difference.reader = reader.mid(std::max<qsizetype>(0, i - 3), 8);
    return difference;
}

QString describe(const Difference& difference)
{
    return QStringLiteral("%1 at word %2: page \"%3\" / reader \"%4\"")
        .arg(difference.kind)
        .arg(difference.at)
        .arg(joined(difference.page, 0, 8), joined(difference.reader, 0, 8));
}

Check checkBook(const QString& html)
{
    const HtmlDocument document = HtmlDocument::parse(html);
    Check check;
    check.markdown = BookPageConverter::convertDocument(document);
    const HtmlNode* body = document.body();
    check.difference = compare(body ? browserWords(*body, BookPageConverter::options().leftOut) : QStringList(),
        readerWords(check.markdown, false));
    return check;
}

Check checkBookPage(const QByteArray& page, PagePath path)
{
    const std::optional<EpubPageText> text = EpubEncodings::decodePage(page);
    if (!text) {
        throw std::runtime_error("the page cannot be read");
    }
    std::optional<HtmlDocument> document;
    if (path == PagePath::Xml) {
        document = HtmlDocument::parseXhtmlAsXml(text->utf8);
        if (!document) {
            throw std::runtime_error("the page is not read as XML");
        }
    } else {
        document = HtmlDocument::parseXhtmlAsHtml(text->utf8);
    }
    Check check;
    check.markdown = BookPageConverter::convertDocument(*document);
    check.difference = readOtherwise(page, true, false, {}, QString::fromUtf8(text->utf8));
    if (!check.difference) {
        const HtmlNode* body = document->body();
        check.difference = compare(body ? browserWords(*body, BookPageConverter::options().leftOut) : QStringList(),
            readerWords(check.markdown, false));
    }
    return check;
}

Check checkWebPage(const QByteArray& page, const QByteArray& contentType)
{
    const WebPageText read = decodeWebPage(page, contentType);
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    const bool xml = type.endsWith("+xml") || type == "application/xml" || type == "text/xml";
    if (read.plain != (type == "text/plain")) {
        throw std::runtime_error(read.plain ? "the page is read as plain text" : "the text is read as a page");
    }
    Check check = read.plain ? checkPlainText(read.text) : checkWeb(read.text);
    if (std::optional<Difference> otherwise = readOtherwise(page, xml, read.plain, contentType, read.text)) {
        check.difference = std::move(otherwise);
    }
    return check;
}

Check checkPlainText(const QString& text)
{
    Check check;
    check.markdown = plainTextMarkdown(text);
    QString shown = text;
    shown.removeIf(shownAsNothing);
    check.difference = compare(splitWords(shown), readerWords(check.markdown, true));
    return check;
}

Check checkWeb(const QString& html)
{
    HtmlDocument document = HtmlDocument::parse(html);
    Check check;
    HtmlNode* body = document.body();
    if (!body) {
        check.difference = compare({}, {});
        return check;
    }
    const QUrl base(QStringLiteral("https://news.example/world/2026/story.html"));
    HtmlNode* root = WebArticleExtractor::findArticleRoot(*body);
    WebMarkdownWriter writer(base, document.sourceBytes());
    writer.walkNode(root ? *root : *body);
    check.markdown = writer.take();
    check.difference = compare(browserWords(root ? *root : *body, WebMarkdownWriter::options(base).leftOut),
        readerWords(check.markdown, true));
    return check;
}

} // namespace kestrine::page_words
