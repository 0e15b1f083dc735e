#include "support/page_words.h"

#include "core/html/html_document.h"
#include "core/html/html_node.h"
#include "core/text/text_util.h"
#include "features/books/data/book_page_converter.h"
#include "features/books/data/epub_encodings.h"
#include "features/books/data/web_article_extractor.h"
#include "features/books/data/web_markdown_writer.h"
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

void collectShown(const HtmlNode& root, const QStringList& leftOut, QString& out)
{
    // An explicit stack: pages nest up to the parser's depth bound.
    struct Step {
        const HtmlNode* node;
        const HtmlNode* next;
        PageWordsSpace space;
    };
    std::vector<Step> stack { { &root, root.firstChild(), PageWordsSpace::Html } };
    while (!stack.empty()) {
        Step& step = stack.back();
        if (!step.next) {
            if (step.node->isElement() && blockElements().contains(step.node->name())) {
                out.append(u'\n');
            }
            stack.pop_back();
            continue;
        }
        const HtmlNode& child = *step.next;
        step.next = child.nextSibling();
        if (child.isText()) {
            out.append(child.text());
            continue;
        }
        if (!child.isElement()) {
            continue;
        }
        const PageWordsSpace space = spaceOf(child, *step.node, step.space);
        if (hiddenElements().contains(child.name()) || leftOut.contains(child.name())
            || neverRendered(child, space, *step.node, step.space)) {
            continue;
        }
        if (child.is(u"br")) {
            out.append(u'\n');
            continue;
        }
        if (blockElements().contains(child.name())) {
            out.append(u'\n');
        }
        stack.push_back({ &child, child.firstChild(), space });
    }
}

// A picture of one pixel for every image: the reader shows pictures, not their descriptions.
MarkdownImage pageWordsPicture(const MarkdownImageRequest&)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return MarkdownImage::picture(image);
}

QString joined(const QStringList& words, qsizetype from, qsizetype count)
{
    return words.mid(std::max<qsizetype>(0, from), count).join(u' ');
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
            for (const QChar c : fragment.text()) {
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
    const HtmlNode* body = document->body();
    check.difference = compare(body ? browserWords(*body, BookPageConverter::options().leftOut) : QStringList(),
        readerWords(check.markdown, false));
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
