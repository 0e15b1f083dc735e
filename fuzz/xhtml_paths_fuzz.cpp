// The two ways an EPUB page is read: the input drives a generator of well-formed XHTML pages (an XML
// declaration and a doctype or none, an internal subset declaring entities the text and attributes
// refer to or none, a head or none, text with character references HTML knows and XML does not,
// controls and noncharacters, CDATA sections, comments, elements closed in their start tag, breaks
// written both ways, paragraphs, divisions, headings, lists, quotations, code, tables with and
// without their sections, ruby, SVG with an image and foreign content, MathML, EPUB switches with
// any prefix or none, names in upper case, what the page hides with its hidden attribute or style),
// at times written in an encoding only its meta names (in the prescan or past it, after a long style)
// or its XML declaration names (GBK's labels, gb18030's, windows-1252's), which must read back as the
// very page.
// Each page is read as XML and by the HTML parser as XHTML means it; where the XML way reads it,
// both must give the same tree, and the book converter the same markdown; and what its entities
// expand to stays within their bound. The target stops at the first page that differs, printing the
// page, both trees and both markdowns.
//
// The first bytes also make a page whose doctype declares an entity of a piece repeated (references,
// "&", "&#" and the like), under a name of some length, which another entity refers to, and whose
// text refers to that one again and again: read as the import reads it, at the size and with the
// value and its name, or the references, four times as long, its work (the steps of its entities'
// reading and its conversion) must stay below six times the first's.
#include "core/html/html_declared_entities.h"
#include "core/html/html_document.h"
#include "core/text/text_work.h"
#include "core/text/web_encodings.h"
#include "features/books/data/book_page_converter.h"
#include "features/books/data/epub_encodings.h"
#include "fuzz_growth.h"
#include "support/html_tree_text.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringEncoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace kestrine;

namespace {

class XhtmlGenerator final {
public:
    XhtmlGenerator(const uint8_t* data, size_t size)
        : _data(data)
        , _size(size)
    {
    }

    QByteArray page()
    {
        QByteArray out;
        const unsigned prologue = next();
        // At times the page names its encoding only in a meta element (its XML declaration, if it has
        // one, names none), or only in its XML declaration: kCharsetLabel stands for the label until
        // the page is written.
        const unsigned charset = next();
        const bool declared = charset % 5 == 3 && (prologue & 1);
        _metaCharset = (charset % 3 != 0 && !declared) || declared;
        if (prologue & 1) {
            out += declared    ? QByteArray("<?xml version=\"1.0\" encoding=\"") + kCharsetLabel + "\"?>\n"
                : _metaCharset ? QByteArray("<?xml version=\"1.0\"?>\n")
                               : QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        }
        if (prologue & 2) {
            out += (prologue & 4) ? "<!DOCTYPE html"
                                  : "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                                    "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\"";
            const unsigned subset = next();
            if (subset & 1) {
                out += " [\n" + declarations(subset) + "]";
            }
            out += ">\n";
        }
        if (prologue & 8) {
            out += "<!-- made -->\n";
        }
        // EPUB's namespace bound to "epub" (EPUB 3) and at times to "ops" too (OPS 2.0.1).
        out += (charset & 4)
            ? "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
              "xmlns:ops=\"http://www.idpf.org/2007/ops\">"
            : "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">";
        out += space();
        if (!(prologue & 16) || _metaCharset) {
            out += "<head>" + space();
            // At times the meta stands past where the prescan looks.
            if (_metaCharset && !declared && (charset & 8)) {
                out += "<style>" + QByteArray(1100, ' ') + "</style>";
            }
            if (_metaCharset && !declared) {
                out += charset % 3 == 1 ? QByteArray("<meta charset=\"") + kCharsetLabel + "\"/>"
                                        : QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=")
                        + kCharsetLabel + "\"/>";
            }
            out += "<title>T &amp; t</title>" + space();
            if (prologue & 32) {
                out += "<meta charset=\"utf-8\"/><link rel=\"stylesheet\" href=\"s.css\"/>";
            }
            if (prologue & 64) {
                out += "<style>p &gt; a { }</style>";
            }
            out += "</head>" + space();
        }
        out += (prologue & 128) ? "<body epub:type=\"bodymatter\">" : "<body>";
        while (_at < _size && out.size() < 6000) {
            node(out, 0, Context::Flow);
        }
        out += space() + "</body>" + space() + "</html>" + space();
        return out;
    }

    // Whether the page names its encoding in a meta, at kCharsetLabel.
    bool metaCharset() const { return _metaCharset; }

    static constexpr const char* kCharsetLabel = "@charset@";

private:
    enum class Context { Flow, Svg, Math };

    unsigned next() { return _at < _size ? _data[_at++] : 0; }

    // An internal subset declaring entities the text refers to (text, markup, references read where
    // declared and where used, one outside the book, one that holds itself, a chain that grows past
    // the bound), with the other declarations a subset may hold and, at times, a parameter entity
    // after which nothing more is read.
    QByteArray declarations(unsigned shape)
    {
        QByteArray subset = "<!ENTITY pub \"Harbour Press\">\n";
        if (shape & 2) {
            subset += "<!ENTITY % pe \"x\">\n%pe;\n";
        }
        subset += "<!ENTITY sig \"<em>Yours</em> truly\"><!ENTITY amp2 \"&#38;#38;\"><!ENTITY nest '&pub;, &sig;'>\n"
                  "<!ENTITY ext SYSTEM \"http://example.com/x.ent\"><!ENTITY q '\"'><!ENTITY brk \"a<br/>b\">\n"
                  "<!ENTITY cm \"<!-- &pub; -->\"><!ENTITY ctl \"\xC2\x85&#x85;&#133;\"><!ENTITY self \"(&self;)\">\n"
                  "<!ATTLIST p class CDATA #IMPLIED><!-- ]> --><?pi ]>?>\n";
        if (shape & 4) {
            subset += "<!ENTITY l1 \"&pub;&pub;&pub;&pub;&pub;&pub;&pub;&pub;\">";
            for (int level = 2; level <= 5; ++level) {
                const QByteArray below = "&l" + QByteArray::number(level - 1) + ";";
                subset += "<!ENTITY l" + QByteArray::number(level) + " \"" + below.repeated(8) + "\">";
            }
            subset += "\n";
        }
        return subset;
    }

    QByteArray space()
    {
        static const char* const spaces[] = { "", "", "\n", " ", "\n  ", "\t", "\r\n" };
        return spaces[next() % std::size(spaces)];
    }

    void text(QByteArray& out)
    {
        static const char* const pieces[] = { "alpha", "beta", " ", " ", "\n", "x", "&amp;", "&lt;", "&gt;", "&quot;",
            "&apos;", "&nbsp;", "&#160;", "&#xA0;", "&#146;", "&#8217;", "&eacute;", "&notit;", "&copy;", "&#13;",
            "&#0;", "&#x1F600;", "*", "_", "#", "1.", "`", "[", "]", "中文", "\xC2\xA0", ">", "-", "\"", "'",
            "<![CDATA[a<b&c]]>", "<![CDATA[]]>", "<!-- c -->", "&#10;", "  ", "\r", "\xC2\x85", "\xC2\x9F",
            "\xC2\xA0\xC2\x80", "\xEF\xB7\x90", "\xEF\xBF\xBE", "\xF4\x8F\xBF\xBF", "\x01", "\x0B", "\x0C", "\x7F",
            "&pub;", "&sig;", "&amp2;", "&nest;", "&ext;", "&q;", "&brk;", "&cm;", "&ctl;", "&self;", "&l2;", "&l5;",
            "&ampx;", "&frac345;", "&#x80;", "&#x81;", "&#159;", "&#xD800;", "&#x110000;", "&#xFDD0;", "&#X41;",
            "&NotEqualTilde;", "&CounterClockwiseContourIntegral;" };
        const unsigned count = 1 + next() % 5;
        for (unsigned k = 0; k < count; ++k) {
            out += pieces[next() % std::size(pieces)];
        }
    }

    // An element written as its start tag, its children and its end tag, or closed in its start tag.
    void element(QByteArray& out, const char* name, int depth, Context context, const QByteArray& attributes = {})
    {
        const unsigned shape = next();
        QByteArray written = name;
        if (shape % 11 == 0) {
            written = written.toUpper();
        }
        if (shape % 5 == 0) {
            out += "<" + written + attributes + "/>";
            return;
        }
        out += "<" + written + attributes + ">";
        children(out, depth, context);
        out += "</" + written + ">";
    }

    void children(QByteArray& out, int depth, Context context)
    {
        const unsigned count = next() % 4;
        for (unsigned k = 0; k < count && _at < _size; ++k) {
            node(out, depth + 1, context);
        }
    }

    void node(QByteArray& out, int depth, Context context)
    {
        if (context == Context::Svg) {
            svgNode(out, depth);
            return;
        }
        if (context == Context::Math) {
            mathNode(out, depth);
            return;
        }
        static const char* const elements[] = { "p", "div", "span", "em", "strong", "b", "i", "code", "a", "h1", "h2",
            "h5", "pre", "blockquote", "section", "figure", "figcaption", "small", "sub", "sup", "kbd", "li", "dt",
            "dd", "epub:switch", "aside", "nav", "header" };
        constexpr unsigned kTexts = 8;
        const unsigned count = unsigned(std::size(elements));
        const unsigned kind = depth >= 7 ? 0 : next() % (kTexts + count + 15);
        if (kind < kTexts) {
            text(out);
            return;
        }
        if (kind < kTexts + count) {
            const char* name = elements[kind - kTexts];
            QByteArray attributes;
            const unsigned a = next();
            if (std::string_view(name) == "a") {
                attributes = (a & 1) ? " href=\"b.xhtml#c&amp;d\"" : " id=\"p1\"";
            } else if (a % 7 == 0) {
                attributes = " class=\"x\" CLASS=\"y\"";
            } else if (a % 7 == 1) {
                attributes = (a & 8) ? " title=\"&nbsp;&notit;&#146;\""
                    : (a & 16)       ? " title=\"&pub;&q;&amp2;&nest;\" alt='&q;&ext;&ctl;'"
                    : (a & 32)       ? " title=\"&ampx;&frac345;&frac34;&#x92;&#xD800;&#X41;\""
                                     : " title=\"\x01\xC2\x93\xEF\xB7\x90\"";
            } else if (a % 7 == 2) {
                attributes = " xml:lang=\"en\" epub:type=\"note\"";
            } else if (a % 7 == 3) {
                // What the page hides, and shows again.
                static const char* const hiding[] = { " hidden=\"hidden\"", " hidden=\"\" style=\"display: block\"",
                    " style=\"display:none\"", " style=\"visibility: hidden\"", " style=\"visibility:visible\"" };
                attributes = hiding[(a / 7) % std::size(hiding)];
            }
            element(out, name, depth, Context::Flow, attributes);
            return;
        }
        switch (kind - kTexts - count) {
        case 0:
            out += "<br/>";
            return;
        case 1:
            out += "<br></br>";
            return;
        case 2:
            out += "<img src=\"../images/p.png\" alt=\"pic &amp; more\"/>";
            return;
        case 3:
        case 4: {
            const bool ordered = kind - kTexts - count == 4;
            out += ordered ? "<ol>" : "<ul>";
            const unsigned items = 1 + next() % 3;
            for (unsigned k = 0; k < items; ++k) {
                out += space();
                element(out, "li", depth + 1, Context::Flow);
            }
            out += space() + (ordered ? "</ol>" : "</ul>");
            return;
        }
        case 5:
            table(out, depth);
            return;
        case 6:
            out += "<dl>" + space();
            element(out, "dt", depth + 1, Context::Flow);
            element(out, "dd", depth + 1, Context::Flow);
            out += "</dl>";
            return;
        case 7:
            out += next() % 2 ? "<hr/>" : "<script>var a = 1 &amp;&amp; 2;</script>";
            return;
        case 8:
            out += "<pre>" + QByteArray(next() % 2 ? "\n" : "");
            children(out, depth, Context::Flow);
            out += "</pre>";
            return;
        case 9:
            out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                   "viewBox=\"0 0 10 10\">";
            children(out, depth, Context::Svg);
            out += "</svg>";
            return;
        case 10:
            out += "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">";
            children(out, depth, Context::Math);
            out += "</math>";
            return;
        case 11:
            out += "<ruby>漢<rp>(</rp><rt>kan</rt><rp>)</rp></ruby>";
            return;
        case 12:
            out += "<p class=\"code\">";
            children(out, depth, Context::Flow);
            out += "</p>";
            return;
        case 13:
            epubSwitch(out, depth);
            return;
        default:
            out += "<!--" + QByteArray(next() % 2 ? " note " : "") + "-->";
            return;
        }
    }

    void table(QByteArray& out, int depth)
    {
        const unsigned shape = next();
        out += "<table>" + space();
        if (shape & 1) {
            out += "<caption>c</caption>";
        }
        if (shape & 2) {
            out += (shape & 4) ? "<colgroup><col/><col/></colgroup>" : "<col/><col/>";
        }
        const bool sections = shape & 8;
        if (sections) {
            out += "<thead><tr><th>h</th><th>i</th></tr></thead>" + space() + "<tbody>";
        }
        const unsigned rows = 1 + next() % 3;
        for (unsigned r = 0; r < rows; ++r) {
            out += "<tr>";
            const unsigned cells = 1 + next() % 3;
            for (unsigned c = 0; c < cells; ++c) {
                element(out, next() % 4 == 0 ? "th" : "td", depth + 1, Context::Flow);
            }
            out += "</tr>" + space();
        }
        if (sections) {
            out += "</tbody>";
        }
        out += "</table>";
    }

    void svgNode(QByteArray& out, int depth)
    {
        switch (depth >= 7 ? 0 : next() % 6) {
        case 0:
            out += "<image width=\"10\" height=\"10\" xlink:href=\"../images/cover.jpg\"/>";
            return;
        case 1:
            out += "<text x=\"1\">";
            text(out);
            out += "</text>";
            return;
        case 2:
            out += "<g>";
            children(out, depth, Context::Svg);
            out += "</g>";
            return;
        case 3:
            out += "<foreignObject>";
            children(out, depth, Context::Flow);
            out += "</foreignObject>";
            return;
        case 4:
            out += "<clipPath/><linearGradient gradientUnits=\"userSpaceOnUse\"/>";
            return;
        default:
            out += "<title>";
            text(out);
            out += "</title>";
            return;
        }
    }

    void mathNode(QByteArray& out, int depth)
    {
        switch (depth >= 7 ? 0 : next() % 4) {
        case 0:
            out += "<mi>x</mi><mo>=</mo><mn>1</mn>";
            return;
        case 1:
            out += "<mrow>";
            children(out, depth, Context::Math);
            out += "</mrow>";
            return;
        case 2:
            out += "<mtext>";
            children(out, depth, Context::Flow);
            out += "</mtext>";
            return;
        default:
            out += "<msup><mi>a</mi><mn>2</mn></msup>";
            return;
        }
    }

    // An EPUB switch in one of the forms producers write: the "epub" prefix EPUB 3 binds on the html
    // element, OPS 2.0.1's "ops" bound there or on the switch, the default namespace, or a prefix
    // bound to another namespace (no switch: all of it shows).
    void epubSwitch(QByteArray& out, int depth)
    {
        static const char* const forms[][2] = { { "epub:", "" }, { "ops:", "" },
            { "ops:", " xmlns:ops=\"http://www.idpf.org/2007/ops\"" },
            { "", " xmlns=\"http://www.idpf.org/2007/ops\"" }, { "x:", " xmlns:x=\"http://example.org/not-ops\"" },
            { "epub:", " xmlns:epub=\"http://example.org/not-ops\"" } };
        const auto& form = forms[next() % std::size(forms)];
        const QByteArray prefix = form[0];
        out += "<" + prefix + "switch" + form[1] + ">";
        const unsigned cases = next() % 3;
        for (unsigned k = 0; k < cases; ++k) {
            out += "<" + prefix + "case required-namespace=\"http://www.w3.org/1998/Math/MathML\">";
            children(out, depth, Context::Flow);
            out += "</" + prefix + "case>";
        }
        out += "<" + prefix + "default>";
        children(out, depth, Context::Flow);
        out += "</" + prefix + "default></" + prefix + "switch>";
    }

    const uint8_t* _data;
    size_t _size;
    size_t _at = 0;
    bool _metaCharset = false;
};

// The labels a meta names the page's encoding by, and the encoders that write it: gb18030 writes every
// character (the generator's controls and noncharacters too) and GBK's labels read as gb18030;
// windows-1252 only pages of its characters.
struct XhtmlCharset {
    const char* label;
    bool windows1252;
};
constexpr XhtmlCharset kXhtmlCharsets[] = { { "gb18030", false }, { "GBK", false }, { "gb2312", false },
    { " chinese ", false }, { "windows-1252", true }, { "ISO-8859-1", true }, { "latin1", true } };

// The page's text in windows-1252 (as the standard decodes it), or none when a character is not one of it.
std::optional<QByteArray> xhtmlWindows1252(const QString& text)
{
    static const QHash<char16_t, char> bytes = [] {
        QHash<char16_t, char> all;
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const char raw = char(byte);
            all.insert(text::decodeWeb(text::WebEncoding::Windows1252, QByteArrayView(&raw, 1))->at(0).unicode(), raw);
        }
        return all;
    }();
    QByteArray out;
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            out.append(char(c.unicode()));
        } else if (const auto found = bytes.constFind(c.unicode()); found != bytes.constEnd()) {
            out.append(*found);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// The page with its label set, and its bytes in that encoding (a browser finds the label in the
// meta wherever it stands); none when the page names none.
std::optional<std::pair<QByteArray, QByteArray>> xhtmlInCharset(const QByteArray& page, unsigned choice)
{
    XhtmlCharset charset = kXhtmlCharsets[choice % std::size(kXhtmlCharsets)];
    const QString text = QString::fromUtf8(page);
    if (charset.windows1252 && !xhtmlWindows1252(text)) {
        charset = kXhtmlCharsets[0];
    }
    if (!page.contains(XhtmlGenerator::kCharsetLabel)) {
        return std::nullopt;
    }
    QByteArray labelled = page;
    labelled.replace(XhtmlGenerator::kCharsetLabel, charset.label);
    const QString labelledText = QString::fromUtf8(labelled);
    if (charset.windows1252) {
        return std::pair { labelled, *xhtmlWindows1252(labelledText) };
    }
    QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    return std::pair { labelled, QByteArray(encoder.encode(labelledText)) };
}

// The page of entities the first bytes make, its entity's value and name, or the references to it,
// `scale` times as long (both at once would make what the references expand to grow with the square,
// as it may within the entities' bound).
QByteArray entityGrowthPage(const uint8_t* data, size_t size, int scale)
{
    const auto at = [&](size_t k) -> unsigned { return k < size ? data[k] : 0; };
    const bool longer = at(6) % 2 == 0;
    const int valueScale = longer ? scale : 1;
    const int referenceScale = longer ? 1 : scale;
    static const char* const kPieces[]
        = { "&", "&#", "&#x", "&#3", "&#38;", "&#x26;", "&a", "&f;", "&amp;", ";", "x", "<b>", "<!--", "&e;", "'" };
    const QByteArray valuePiece = kPieces[at(0) % std::size(kPieces)];
    const QByteArray textPiece = kPieces[at(1) % std::size(kPieces)];
    const QByteArray name = "n" + QByteArray(int(at(2) % 64) * valueScale, 'n');
    const int values = (1 + int((at(3) << 8 | at(4)) % 2000)) * valueScale;
    const int references = (1 + int(at(5) % 200)) * referenceScale;
    QByteArray value = valuePiece.repeated(values);
    value.replace('"', "&#34;");
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE html [<!ENTITY f \"F\"><!ENTITY " + name + " \"" + value
        + "\"><!ENTITY e \"&" + name
        + ";\">]>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>&e;</title>"
          "</head><body><p title=\"&e;\">"
        + ("&e;" + textPiece).repeated(references) + "</p></body></html>\n";
}

size_t entityGrowthSteps(const QByteArray& page)
{
    TextWork work;
    try {
        BookPageConverter::convert(QString::fromUtf8(page), &work);
    } catch (const std::exception& failure) {
        std::fprintf(
            stderr, "the book import failed: %s\n--- page\n%s\n---\n", failure.what(), page.left(4000).constData());
        std::abort();
    }
    return work.steps();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        const QByteArray small = entityGrowthPage(data, size, 1);
        fuzz::expectLinearSteps(
            "the entities", entityGrowthSteps(small), entityGrowthSteps(entityGrowthPage(data, size, 4)), small);
    }
    XhtmlGenerator generator(data, size);
    QByteArray page = generator.page();
    if (generator.metaCharset()) {
        // Written in the encoding its meta names, the page reads as the very page.
        const std::optional<std::pair<QByteArray, QByteArray>> encoded
            = xhtmlInCharset(page, size > 0 ? data[size - 1] : 0);
        page.replace(XhtmlGenerator::kCharsetLabel, "utf-8");
        if (encoded) {
            const std::optional<EpubPageText> read = EpubEncodings::decodePage(encoded->second);
            if (!read || read->replaced || read->utf8 != encoded->first) {
                std::fprintf(stderr, "a page named by its meta reads otherwise\n--- page\n%s\n--- read\n%s\n---\n",
                    encoded->first.constData(), read ? read->utf8.constData() : "(nothing)");
                std::abort();
            }
            page = read->utf8;
        }
    }
    // What the page's entities expand to grows at most linearly with the page.
    const std::string_view bytes(page.constData(), size_t(page.size()));
    if (const std::optional<std::string> expanded = html_declared_entities::expand(bytes); expanded
        && expanded->size()
            > bytes.size() * (1 + html_declared_entities::kGrowthPerByte) + html_declared_entities::kGrowthBase) {
        std::fprintf(stderr, "the entities grew past their bound: %zu bytes of %zu\n--- page\n%s\n---\n",
            expanded->size(), bytes.size(), page.constData());
        std::abort();
    }
    const std::optional<HtmlDocument> xml = HtmlDocument::parseXhtmlAsXml(page);
    if (!xml) {
        return 0;
    }
    const HtmlDocument html = HtmlDocument::parseXhtmlAsHtml(page);
    const QString xmlTree = test::htmlTreeText(xml->root());
    const QString htmlTree = test::htmlTreeText(html.root());
    const QString xmlMarkdown = BookPageConverter::convertDocument(*xml);
    const QString htmlMarkdown = BookPageConverter::convertDocument(html);
    if (xmlTree == htmlTree && xmlMarkdown == htmlMarkdown) {
        return 0;
    }
    std::fprintf(stderr,
        "the two ways differ\n--- page\n%s\n--- as XML\n%s\n--- as HTML\n%s\n--- markdown as XML\n%s\n"
        "--- markdown as HTML\n%s\n---\n",
        page.constData(), qPrintable(xmlTree), qPrintable(htmlTree), qPrintable(xmlMarkdown), qPrintable(htmlMarkdown));
    std::abort();
}
