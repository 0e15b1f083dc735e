// The HTML imports' word oracle (tests/support/page_words): the input drives a generator of small
// pages (text full of markdown's own characters, no-break spaces and entities; <br>; marks, links
// with usable and unusable addresses, code, pictures, SVG ones too; paragraphs, code paragraphs,
// headings, preformatted text, nested lists, quotations, tables with any block in a cell,
// definition lists, divisions; rubies with and without parentheses, formulas with annotations and
// fractions, SVG with what it never shows, its texts with their lines, its switches and display
// attribute, EPUB switches with any prefix or none; what the page hides with the hidden attribute, its
// style or a closed dialog, and words made visible again inside; text for screen readers only; C1
// controls), written as HTML that the parser repairs. Each page
// goes through the book converter and the web writer, is rendered, and must show the words a browser
// shows, in order; written in an encoding only its meta names (in the prescan or past it) or its XML
// declaration names, and read as the book's import and the web's read a page, it must read as the same
// page in UTF-8 (the controls in its text shown as nothing by the web's). The same input also writes
// plain text (markdown's characters, markup, indents, tabs, blank lines, controls), which the web
// import, read as a text/plain answer, must write so that the note shows its every word.
// The target stops at the first page that does not, printing the page, the markdown and where the words part.
//
// The same input also drives a second generator, of pages that grow: up to 20 lists, quotations, table cells,
// divisions and marks nested in any order around a part repeated up to some thousands of times (lines of
// preformatted text or of a code paragraph, breaks, paragraphs, items, rows, lines of text), the nest itself
// repeated. What either import writes of it must stay within four bytes of markdown for each byte of the page (and
// 64 KiB more), without passing the writer's own bound, and the work of either (the steps its reading and
// writing count) on the nest with the part repeated four times as often must stay below six times the
// work on the first (paragraphs of marks side by side among the parts): the book import's, and the web
// import's search for the article and its writing of the page each, and the whole web import where it
// takes the same block for the article at both sizes; the target stops at the first page that does not.
#include "core/html/html_document.h"
#include "core/text/text_work.h"
#include "core/text/web_encodings.h"
#include "features/books/data/book_page_converter.h"
#include "features/books/data/epub_encodings.h"
#include "features/books/data/web_article_extractor.h"
#include "features/books/data/web_markdown_writer.h"
#include "fuzz_growth.h"
#include "support/page_words.h"

#include <QString>
#include <QStringEncoder>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kestrine;

namespace {

class PageGenerator final {
public:
    PageGenerator(const uint8_t* data, size_t size)
        : _data(data)
        , _size(size)
    {
    }

    QString page()
    {
        QString html;
        while (_at < _size && html.size() < 4000) {
            node(html, 0);
        }
        return html;
    }

private:
    // The most controls a page holds.
    static constexpr int kStrayControls = 8;

    // The next byte of the input; zero once it is used up.
    unsigned next() { return _at < _size ? _data[_at++] : 0; }

    void text(QString& html)
    {
        static const char* const pieces[] = { "alpha", "beta", "gamma", "x", "2024.", "1.", "2)", "#", "##", ">", "-",
            "+", "=", "*", "**", "_", "__", "`", "```", "~", "[", "]", "(", ")", "![", "!", "|", "$", "\\", ":",
            "::", "&lt;", "&gt;", "&amp;", "&amp;amp;", "&nbsp;", "&#13;", "&copy;", "https://", "http://[::1]:80/",
            "www.example.com", "a@b.example", "<", "&", "snake_case", "中文", "：", "\u00e9", "'", "\"", ".", ",", "?",
            "@", "{", "}", "\x0B", "\x08", "it\u0092s", "\u0093q\u0094" };
        static const char* const spaces[] = { " ", " ", " ", "\n", "\t", "  ", "\n\n  ", "&nbsp;" };
        const unsigned count = 1 + next() % 6;
        for (unsigned k = 0; k < count; ++k) {
            const unsigned choice = next();
            if (choice % 3 == 0) {
                html.append(QString::fromUtf8(spaces[(choice / 3) % std::size(spaces)]));
            } else {
                const QString piece = QString::fromUtf8(pieces[(choice / 3) % std::size(pieces)]);
                // A few stray controls: a page of them is no text.
                const bool control = piece.front().unicode() < 0x20;
                if (!control || _controls++ < kStrayControls) {
                    html.append(piece);
                }
            }
        }
    }

    void children(QString& html, int depth)
    {
        const unsigned count = next() % 4;
        for (unsigned k = 0; k < count && _at < _size; ++k) {
            node(html, depth + 1);
        }
    }

    void element(QString& html, const char* open, const char* close, int depth)
    {
        html.append(QString::fromUtf8(open));
        children(html, depth);
        // Sometimes the end tag is left out: the parser closes the element where a browser would.
        if (next() % 8 != 0) {
            html.append(QString::fromUtf8(close));
        }
    }

    void node(QString& html, int depth)
    {
        static const char* const addresses[] = { "https://example.com/a", "b.html#c", "",
            "foo):", "made-up-scheme://foo,bar", "javascript:void(0)", "mailto:a@b.example", "http://[::1/x",
            "https://example.com/a b(c", "#top", " JavaScript:alert(1)", "data:text/html,x", "file:///etc/passwd" };
        // Elements written as their start tag, their children and (mostly) their end tag.
        static const char* const elements[][2] = { { "<b>", "</b>" }, { "<em>", "</em>" }, { "<strong>", "</strong>" },
            { "<i>", "</i>" }, { "<code>", "</code>" }, { "<span>", "</span>" }, { "<kbd>", "</kbd>" },
            { "<p>", "</p>" }, { "<div>", "</div>" }, { "<section>", "</section>" }, { "<h1>", "</h1>" },
            { "<h2>", "</h2>" }, { "<h5>", "</h2>" }, { "<pre>", "</pre>" }, { "<p class=\"code\">", "</p>" },
            { "<blockquote>", "</blockquote>" }, { "<li>", "</li>" }, { "<td>", "</td>" } };
        constexpr unsigned kTexts = 6;
        const unsigned count = unsigned(std::size(elements));
        const unsigned kind = depth >= 6 ? 0 : next() % (kTexts + count + 15);
        if (kind < kTexts) {
            text(html);
            return;
        }
        if (kind < kTexts + count) {
            element(html, elements[kind - kTexts][0], elements[kind - kTexts][1], depth);
            return;
        }
        switch (kind - kTexts - count) {
        case 0:
            html.append(QStringLiteral("<br>"));
            return;
        case 1: {
            const QString open
                = QStringLiteral("<a href=\"%1\">").arg(QString::fromUtf8(addresses[next() % std::size(addresses)]));
            element(html, open.toUtf8().constData(), "</a>", depth);
            return;
        }
        case 2:
            // A picture, or one drawn with SVG as EPUB covers are.
            html.append(next() % 2 ? QStringLiteral("<img src=\"https://example.com/p.png\" alt=\"pic\">")
                                   : QStringLiteral("<svg viewBox=\"0 0 9 9\"><image xlink:href=\"p.png\"/></svg>"));
            return;
        case 3:
        case 4: {
            const bool ordered = kind - kTexts - count == 4;
            html.append(ordered ? QStringLiteral("<ol>") : QStringLiteral("<ul>"));
            const unsigned items = 1 + next() % 3;
            for (unsigned k = 0; k < items; ++k) {
                element(html, "<li>", "</li>", depth + 1);
            }
            html.append(ordered ? QStringLiteral("</ol>") : QStringLiteral("</ul>"));
            return;
        }
        case 5: {
            html.append(QStringLiteral("<table>"));
            const unsigned rows = 1 + next() % 3;
            for (unsigned r = 0; r < rows; ++r) {
                html.append(QStringLiteral("<tr>"));
                const unsigned cells = 1 + next() % 3;
                for (unsigned c = 0; c < cells; ++c) {
                    element(html, next() % 4 == 0 ? "<th>" : "<td>", "</td>", depth + 1);
                }
                html.append(QStringLiteral("</tr>"));
            }
            html.append(QStringLiteral("</table>"));
            return;
        }
        case 6:
            html.append(QStringLiteral("<dl>"));
            element(html, "<dt>", "</dt>", depth + 1);
            element(html, "<dd>", "</dd>", depth + 1);
            html.append(QStringLiteral("</dl>"));
            return;
        case 7:
            // A ruby's parentheses show; its base and text are words of their own only where the
            // page parts them.
            html.append(QStringLiteral("<ruby>"));
            text(html);
            html.append(next() % 2 ? QStringLiteral("<rp>(</rp><rt>") : QStringLiteral("<rt>"));
            text(html);
            html.append(next() % 2 ? QStringLiteral("</rt><rp>)</rp></ruby>") : QStringLiteral("</rt></ruby>"));
            return;
        case 8:
            // A fraction's parts stand apart.
            if (next() % 2) {
                html.append(QStringLiteral("<math><mfrac><mi>"));
                text(html);
                html.append(QStringLiteral("</mi><mrow><mi>"));
                text(html);
                html.append(QStringLiteral("</mi></mrow></mfrac></math>"));
                return;
            }
            // What a browser never shows of foreign content: a formula's annotations, an SVG's
            // description and metadata.
            html.append(QStringLiteral("<math><semantics><mi>"));
            text(html);
            html.append(QStringLiteral("</mi><annotation encoding=\"TeX\">\\chi</annotation>"
                                       "<annotation-xml><mi>y</mi></annotation-xml></semantics></math>"));
            return;
        case 9:
            html.append(QStringLiteral("<svg><title>t</title><desc>d</desc><metadata>m</metadata><defs><text>u"
                                       "</text></defs><text>"));
            text(html);
            html.append(QStringLiteral("</text></svg>"));
            return;
        case 10: {
            // An EPUB switch shows its default, whatever prefix binds its namespace (none, "epub"
            // left unbound, OPS 2.0.1's "ops"); a prefix bound to another namespace makes no switch.
            static const char* const forms[][2]
                = { { "epub:", "" }, { "ops:", " xmlns:ops=\"http://www.idpf.org/2007/ops\"" },
                      { "", " xmlns=\"http://www.idpf.org/2007/ops\"" }, { "x:", " xmlns:x=\"http://example.org/x\"" },
                      { "epub:", " xmlns:epub=\"http://example.org/x\"" } };
            const auto& form = forms[next() % std::size(forms)];
            const QString prefix = QString::fromLatin1(form[0]);
            html.append(QStringLiteral("<%1switch%2><%1case required-namespace=\"http://www.w3.org/1998/Math/MathML\">"
                                       "case</%1case><%1default>")
                            .arg(prefix, QString::fromLatin1(form[1])));
            children(html, depth);
            html.append(QStringLiteral("</%1default></%1switch>").arg(prefix));
            return;
        }
        case 11: {
            // What the page hides, and what it shows again inside it.
            static const char* const hiding[][2] = { { "<p hidden>", "</p>" }, { "<span hidden=\"\">", "</span>" },
                { "<div hidden style=\"display: block\">", "</div>" }, { "<b style=\"display:none\">", "</b>" },
                { "<div style=\"color:red; DISPLAY : none !important; display: block\">", "</div>" },
                { "<span style=\"visibility:hidden\">", "</span>" }, { "<p style=\"visibility: collapse\">", "</p>" },
                { "<span style=\"visibility: visible\">", "</span>" },
                { "<i style=\"/* display:none */ visibility: initial\">", "</i>" },
                { "<li hidden=\"until-found\">", "</li>" }, { "<dialog>", "</dialog>" },
                { "<dialog open>", "</dialog>" }, { "<dialog style=\"display: block\">", "</dialog>" },
                { "<span class=\"x sr-only\">", "</span>" },
                { "<span style=\"position:absolute; clip: rect(0 0 0 0)\">", "</span>" } };
            const auto& hide = hiding[next() % std::size(hiding)];
            element(html, hide[0], hide[1], depth);
            return;
        }
        case 12: {
            // SVG's texts, their spans on lines of their own or along one.
            static const char* const spans[] = { "<tspan>", "<tspan x=\"0\" dy=\"1.2em\">", "<tspan dy=\"0\">",
                "<tspan x=\"3\" y=\"0\">", "<tspan y=\"20\">", "<tspan x=\"0\" y=\"20\">" };
            html.append(next() % 2 ? QStringLiteral("<svg><text>") : QStringLiteral("<svg><text x=\"0\" y=\"20\">"));
            const unsigned pieces = 1 + next() % 4;
            for (unsigned k = 0; k < pieces; ++k) {
                if (next() % 3 == 0) {
                    text(html);
                    continue;
                }
                html.append(QString::fromUtf8(spans[next() % std::size(spans)]));
                text(html);
                html.append(QStringLiteral("</tspan>"));
            }
            html.append(QStringLiteral("</text></svg>"));
            return;
        }
        case 13: {
            // One branch of an SVG switch, and what SVG's display attribute hides.
            static const char* const branches[] = { "<text>", "<text systemLanguage=\"fr\">",
                "<text systemLanguage=\"en-GB, de\">", "<text requiredExtensions=\"\">", "<text display=\"none\">",
                "<text display=\"none\" style=\"display: inline\">",
                "<text requiredFeatures=\"http://www.w3.org/TR/SVG11/feature#Extensibility\">" };
            const bool inSwitch = next() % 2;
            html.append(inSwitch ? QStringLiteral("<svg><switch>") : QStringLiteral("<svg>"));
            const unsigned count = 1 + next() % 3;
            for (unsigned k = 0; k < count; ++k) {
                html.append(QString::fromUtf8(branches[next() % std::size(branches)]));
                text(html);
                html.append(QStringLiteral("</text>"));
            }
            html.append(inSwitch ? QStringLiteral("</switch></svg>") : QStringLiteral("</svg>"));
            return;
        }
        default:
            html.append(next() % 2 ? QStringLiteral("<hr>") : QStringLiteral("<script>var a = '<p>x</p>';</script>"));
            return;
        }
    }

    const uint8_t* _data;
    size_t _size;
    size_t _at = 0;
    int _controls = 0;
};

// Pages that nest containers deep around a part repeated many times.
class GrowthGenerator final {
public:
    // `scale`: how many times as often the part is repeated.
    GrowthGenerator(const uint8_t* data, size_t size, int scale = 1)
        : _data(data)
        , _size(size)
        , _scale(scale)
    {
    }

    QString page()
    {
        QString html = QStringLiteral("<html><body>");
        const unsigned nests = 1 + next() % 3;
        for (unsigned n = 0; n < nests && _at < _size; ++n) {
            nest(html);
        }
        return html + QStringLiteral("</body></html>");
    }

private:
    unsigned next() { return _at < _size ? _data[_at++] : 0; }

    void nest(QString& html)
    {
        static const char* const containers[][2] = { { "<blockquote>", "</blockquote>" }, { "<ul><li>", "</li></ul>" },
            { "<ol><li>", "</li></ol>" }, { "<li>", "</li>" }, { "<table><tr><td>", "</td></tr></table>" },
            { "<div>", "</div>" }, { "<b>", "</b>" }, { "<a href=\"x.html\">", "</a>" }, { "<dl><dd>", "</dd></dl>" } };
        const unsigned depth = next() % 21;
        QString close;
        for (unsigned d = 0; d < depth; ++d) {
            const auto& container = containers[next() % std::size(containers)];
            html.append(QString::fromUtf8(container[0]));
            close.prepend(QString::fromUtf8(container[1]));
        }
        static const char* const parts[][3] = { { "<pre>", "x\n", "</pre>" }, { "<pre>", "\n", "y</pre>" },
            { "<p class=\"code\">", "x<br>", "</p>" }, { "<p>", "x<br>", "y</p>" }, { "", "<p>x</p>", "" },
            { "<ul>", "<li>x</li>", "</ul>" }, { "<ol>", "<li></li>", "</ol>" },
            { "<table>", "<tr><td>x</td></tr>", "</table>" }, { "<p>", "x\n", "y</p>" }, { "", "<hr>", "" },
            { "", "<h2>x</h2>", "" }, { "<p>", "*_`[", "</p>" }, { "<p>", "<b>x</b><i>y</i>", "</p>" },
            { "<p>", "<i>x</i><b>y</b>z", "</p>" }, { "<p>", "a<b>x.</b><i>,y</i>b ", "</p>" },
            { "<p>", "<b>x<br></b><i> y</i>", "</p>" }, { "<p>", "<a href=\"https://e.com\">l</a><b>*</b>", "</p>" } };
        const auto& part = parts[next() % std::size(parts)];
        const int times = (1 + int((next() << 8 | next()) % 4000)) * _scale;
        html.append(
            QString::fromUtf8(part[0]) + QString::fromUtf8(part[1]).repeated(times) + QString::fromUtf8(part[2]));
        html.append(close);
    }

    const uint8_t* _data;
    size_t _size;
    int _scale;
    size_t _at = 0;
};

const QUrl kGrowthWebBase(QStringLiteral("https://news.example/world/2026/story.html"));

// Runs `import`; a page the import fails on stops the target.
template <class Import> void importOrAbort(const QString& html, bool book, Import&& import)
{
    try {
        import();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s import failed on a page of %lld characters: %s\n--- page\n%s\n---\n",
            book ? "book" : "web", static_cast<long long>(html.size()), failure.what(), qPrintable(html.left(4000)));
        std::abort();
    }
}

// The steps of the page's book import, its reading and writing.
size_t bookSteps(const QString& html)
{
    TextWork work;
    importOrAbort(html, true, [&] { BookPageConverter::convert(html, &work); });
    return work.steps();
}

// What the web import does with a page, in steps: the whole import (finding the article and writing
// it), finding the article alone (over the whole page) and writing the whole page with the web's
// options; and where the article lies (the child indices down from the body, none for the body).
struct WebSteps {
    size_t import = 0;
    size_t finding = 0;
    size_t writing = 0;
    std::vector<int> article;
};

WebSteps webSteps(const QString& html)
{
    WebSteps steps;
    importOrAbort(html, false, [&] {
        HtmlDocument imported = HtmlDocument::parse(html);
        TextWork work;
        WebArticleExtractor::htmlToMarkdown(imported.body(), kGrowthWebBase, imported.sourceBytes(), &work);
        steps.import = work.steps();
        HtmlDocument searched = HtmlDocument::parse(html);
        TextWork finding;
        const HtmlNode* article = WebArticleExtractor::findArticleRoot(*searched.body(), &finding);
        steps.finding = finding.steps();
        for (const HtmlNode* node = article; node && node != searched.body(); node = node->parent()) {
            int index = 0;
            for (const HtmlNode* before = node->previousSibling(); before; before = before->previousSibling()) {
                ++index;
            }
            steps.article.insert(steps.article.begin(), index);
        }
        HtmlDocument written = HtmlDocument::parse(html);
        TextWork writing;
        WebMarkdownWriter writer(kGrowthWebBase, written.sourceBytes(), &writing);
        writer.walkNode(*written.body());
        steps.writing = writing.steps();
    });
    return steps;
}

void expectLinearWork(const uint8_t* data, size_t size)
{
    const QString small = GrowthGenerator(data, size).page();
    const QString large = GrowthGenerator(data, size, 4).page();
    const QByteArray shown = small.toUtf8();
    fuzz::expectLinearSteps("the book import", bookSteps(small), bookSteps(large), shown);
    // The block the web import takes for the article changes with the page's size (a block's score
    // grows with its text, and a strong one is followed down into its children): at four times the
    // size it may write a block whose every byte takes more steps than those of the block it wrote
    // at the size (marks that meet against the same marks in a link, where they cannot), each
    // linear. Its two parts are held each on the same thing at both sizes, and the whole import
    // where it takes the same block.
    const WebSteps webSmall = webSteps(small);
    const WebSteps webLarge = webSteps(large);
    fuzz::expectLinearSteps("the web import's search for the article", webSmall.finding, webLarge.finding, shown);
    fuzz::expectLinearSteps("the web import's writing", webSmall.writing, webLarge.writing, shown);
    if (webSmall.article == webLarge.article) {
        fuzz::expectLinearSteps("the web import", webSmall.import, webLarge.import, shown);
    }
}

void expectLinearGrowth(const QString& html, bool book)
{
    constexpr qint64 kPerByte = 4;
    constexpr qint64 kBase = 64 * 1024;
    const QByteArray page = html.toUtf8();
    QString markdown;
    try {
        if (book) {
            markdown = BookPageConverter::convert(html);
        } else {
            HtmlDocument document = HtmlDocument::parse(html);
            markdown = WebArticleExtractor::htmlToMarkdown(document.body(),
                QUrl(QStringLiteral("https://news.example/world/2026/story.html")), document.sourceBytes());
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s import failed on a page of %lld bytes: %s\n--- page\n%s\n---\n", book ? "book" : "web",
            static_cast<long long>(page.size()), failure.what(), page.left(4000).constData());
        std::abort();
    }
    const qint64 written = markdown.toUtf8().size();
    if (written <= kPerByte * page.size() + kBase) {
        return;
    }
    std::fprintf(stderr, "%s import wrote %lld bytes of a page of %lld\n--- page\n%s\n--- markdown\n%s\n---\n",
        book ? "book" : "web", static_cast<long long>(written), static_cast<long long>(page.size()),
        page.left(4000).constData(), qPrintable(markdown.left(4000)));
    std::abort();
}

// The page written in an encoding that only its meta names (in the prescan, or past it after a long
// style) or its XML declaration names, and read as the book's import reads a page
// (EpubEncodings::decodePage) by the HTML parser and as the web's reads an answer (decodeWebPage), reads
// as the same page in UTF-8: the same words and the same markdown. The encodings: gb18030 writes every
// character (GBK's labels read as gb18030); windows-1252, Big5, Shift_JIS, EUC-JP and EUC-KR pages of
// their own characters.
void expectSameInCharset(const QString& body, unsigned choice)
{
    static const char* const labels[]
        = { "gb18030", "gbk", "gb2312", "windows-1252", "iso-8859-1", "big5", "shift_jis", "sjis", "euc-jp", "euc-kr" };
    const char* label = labels[choice % std::size(labels)];
    const unsigned where = choice / std::size(labels) % 3;
    const auto page = [&body, where](const char* charset, bool pragma) {
        const QString meta = pragma
            ? QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">")
            : QStringLiteral("<meta charset=\"%1\">");
        const QString named = meta.arg(QString::fromLatin1(charset));
        if (where == 2) {
            return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?><html><head></head><body>")
                       .arg(QString::fromLatin1(charset))
                + body;
        }
        const QString style
            = where == 1 ? QStringLiteral("<style>") + QString(1100, u' ') + QStringLiteral("</style>") : QString();
        return QStringLiteral("<html><head>") + style + named + QStringLiteral("</head><body>") + body;
    };
    const bool pragma = choice & 64;
    QString text = page(label, pragma);
    QStringEncoder encoder(label, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    // A page with a character the encoding has not is written in gb18030.
    const std::optional<text::WebEncoding> encoding = text::webEncodingForLabel(label);
    if (encoder.hasError() || !encoding || text::decodeWeb(*encoding, bytes) != text) {
        text = page("gb18030", pragma);
        bytes = QStringEncoder("GB18030", QStringConverter::Flag::Stateless).encode(text);
    }
    const QByteArray inUtf8 = page("utf-8", pragma).toUtf8();
    for (const bool book : { true, false }) {
        page_words::Check utf8;
        page_words::Check read;
        try {
            utf8 = book ? page_words::checkBookPage(inUtf8, page_words::PagePath::Html)
                        : page_words::checkWebPage(inUtf8, "text/html");
            read = book ? page_words::checkBookPage(bytes, page_words::PagePath::Html)
                        : page_words::checkWebPage(bytes, "text/html");
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "a page in %s was refused by the %s import: %s\n--- page\n%s\n---\n", label,
                book ? "book" : "web", failure.what(), qPrintable(text));
            std::abort();
        }
        if (read.difference || read.markdown != utf8.markdown) {
            std::fprintf(stderr,
                "a page in %s named by its %s reads otherwise in the %s import: %s\n--- page\n%s\n--- markdown\n%s\n"
                "--- in UTF-8\n%s\n---\n",
                label, where == 2 ? "XML declaration" : "meta", book ? "book" : "web",
                read.difference ? qPrintable(page_words::describe(*read.difference)) : "", qPrintable(text),
                qPrintable(read.markdown), qPrintable(utf8.markdown));
            std::abort();
        }
    }
}

// Plain text of lines of markdown's own characters, markup, entities written out, indents, tabs,
// blank lines, line ends of every kind and controls, as a text/plain answer: the web import writes
// it as its text, and the note shows every word of it as written, in order.
QByteArray plainText(const uint8_t* data, size_t size)
{
    static const char* const pieces[] = { "alpha", "beta", "x", "1.", "2)", "#", "##", ">", "-", "+", "=", "*", "**",
        "_", "__", "`", "```", "~~~", "~", "[", "]", "(", ")", "![", "!", "|", "$", "$$", "\\", ":", "<stdio.h>", "a<b",
        "&&", "c>d", "&lt;", "&amp;", "&#13;", "<p>", "</b>", "https://example.org/a_b*c", "www.example.com",
        "a@b.example", "snake_case", "中文", "\u00e9", "'", "\"", ".", "{", "}", "\x0B", "\x01", "\x7F" };
    static const char* const spaces[]
        = { " ", " ", "\n", "\n", "\n\n", "\r\n", "\r", "\t", "  ", "\n    ", "\n\t", "\n \n", "\u00a0" };
    QByteArray text;
    // Controls stay few among the words: text that is mostly controls is no text.
    qsizetype shown = 0;
    qsizetype controls = 0;
    for (size_t at = 0; at < size && text.size() < 4000; ++at) {
        const unsigned choice = data[at];
        if (choice % 3 == 0) {
            text.append(spaces[(choice / 3) % std::size(spaces)]);
            continue;
        }
        const QByteArray piece(pieces[(choice / 3) % std::size(pieces)]);
        const bool control = static_cast<unsigned char>(piece.front()) < 0x20 || piece.front() == 0x7F;
        if (control && (controls + 1) * 32 > shown) {
            continue;
        }
        controls += control ? 1 : 0;
        shown += piece.size();
        text.append(piece);
    }
    return text;
}

void expectPlainTextWords(const uint8_t* data, size_t size)
{
    // A control within the header of plain text makes it binary data: the text starts after one.
    const QByteArray text = QByteArray(1500, ' ') + plainText(data, size);
    page_words::Check check;
    try {
        check = page_words::checkWebPage(text, "text/plain; charset=utf-8");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "plain text was refused: %s\n--- text\n%s\n---\n", failure.what(), text.constData());
        std::abort();
    }
    if (!check.difference) {
        return;
    }
    std::fprintf(stderr, "plain text changed its words: %s\n--- text\n%s\n--- markdown\n%s\n---\n",
        qPrintable(page_words::describe(*check.difference)), text.constData(), qPrintable(check.markdown));
    std::abort();
}

void expectSameWords(const QString& html, bool book)
{
    const page_words::Check check = book ? page_words::checkBook(html) : page_words::checkWeb(html);
    if (!check.difference) {
        return;
    }
    std::fprintf(stderr, "%s converter changed the words: %s\n--- page\n%s\n--- markdown\n%s\n---\n",
        book ? "book" : "web", qPrintable(page_words::describe(*check.difference)), qPrintable(html),
        qPrintable(check.markdown));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString body = PageGenerator(data, size).page();
    const QString html = QStringLiteral("<html><body>") + body;
    expectSameWords(html, true);
    expectSameWords(html, false);
    expectSameInCharset(body, size > 0 ? data[0] : 0);
    expectPlainTextWords(data, size);
    const QString grown = GrowthGenerator(data, size).page();
    expectLinearGrowth(grown, true);
    expectLinearGrowth(grown, false);
    expectLinearWork(data, size);
    return 0;
}
