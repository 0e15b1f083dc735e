#include "core/errors/app_failure.h"
#include "core/html/html_document.h"
#include "core/html/html_selector.h"
#include "features/books/data/web_article_extractor.h"
#include "features/books/data/web_markdown_writer.h"
#include "shared/markdown/markdown_renderer.h"

#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

const QUrl kWebBase(QStringLiteral("https://news.example/world/2026/story.html"));

QString lorem(int length)
{
    QString text;
    while (text.size() < length) {
        text += QStringLiteral("Words of the article go on. ");
    }
    return text.left(length).trimmed();
}

QString markdownOf(const QString& body)
{
    HtmlDocument document
        = HtmlDocument::parse(QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>"));
    return WebArticleExtractor::htmlToMarkdown(document.body(), kWebBase);
}

// A body and the markdown its walk writes.
struct WalkCase {
    const char* name;
    QString body;
    QString markdown;
};

void expectWalks(const std::vector<WalkCase>& cases)
{
    for (const WalkCase& c : cases) {
        EXPECT_EQ(markdownOf(c.body), c.markdown) << c.name;
    }
}

double scoreOf(const QString& fragment)
{
    HtmlDocument document = HtmlDocument::parse(fragment);
    const HtmlNode* element = querySelector(*document.body(), QStringLiteral("*"));
    return WebArticleExtractor::calcScore(*element);
}

} // namespace

TEST(WebArticleScore, TagsTokensAndLinkDensity)
{
    const QString hundred = QString(100, u'x');
    struct Case {
        const char* name;
        QString html;
        double score;
    };
    const std::vector<Case> cases {
        { "plain div", "<div>" + hundred + "</div>", 1 + 1 },
        { "article base", "<article>" + hundred + "</article>", 5 + 1 },
        { "paragraphs count two each", "<div><p>" + hundred + "</p><p></p></div>", 1 + 4 + 1 },
        { "two positive tokens", "<div class=\"post-content\">" + hundred + "</div>", 1 + 50 + 1 },
        { "negative id", "<div id=\"sidebar\">" + hundred + "</div>", 1 - 25 + 1 },
        { "separators and case", "<div class=\"Main_Entry:widget  x\">" + hundred + "</div>", 1 + 50 - 25 + 1 },
        { "repeated token counts twice", "<div class=\"post post\">" + hundred + "</div>", 1 + 50 + 1 },
        { "links over half", "<div>" + QString(40, u'y') + "<a>" + QString(60, u'z') + "</a></div>", (1 + 1) * 0.1 },
        { "links between", "<div>" + QString(60, u'y') + "<a>" + QString(40, u'z') + "</a></div>", (1 + 1) * 0.3 },
        { "links at 0.3", "<div>" + QString(70, u'y') + "<a>" + QString(30, u'z') + "</a></div>", 1 + 1 },
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(scoreOf(c.html), c.score, 1e-9) << c.name;
    }
}

TEST(WebArticleRoot, SelectorPassNeedsEightyCharactersAndKeepsNoise)
{
    // 80 characters with the form's and the script's: the article is taken as it is, the form's
    // text included.
    const QString eighty = QString(63, u'a');
    const QString kept = markdownOf("<div class=\"post\"><p>" + lorem(300) + "</p></div><article><p>" + eighty
        + "</p><form><p>Form text</p></form><script>var s=1;</script></article>");
    EXPECT_EQ(kept, eighty + "\n\nForm text");

    // 79 characters (the script counts): the article is passed over, "main" holds the article.
    const QString main = markdownOf("<article><p>" + QString(70, u'a') + "</p><script>12345678x</script></article>"
        + "<main><p>" + QString(80, u'm') + "</p></main>");
    EXPECT_EQ(main, QString(80, u'm'));
}

TEST(WebArticleRoot, ScoredRootAndDescent)
{
    // The outer block (score about 40) has a child scoring at least 30 and 20: the child is the root.
    const QString paragraphs = "<p>" + lorem(200) + "</p><p>" + lorem(200) + "</p>";
    const QString descended
        = markdownOf("<div class=\"story\"><span>Byline</span><div class=\"text\">" + paragraphs + "</div></div>");
    EXPECT_FALSE(descended.contains(QStringLiteral("Byline")));
    EXPECT_TRUE(descended.startsWith(lorem(200)));

    // The child scores under three quarters of its parent: the parent stays the root.
    const QString stopped = markdownOf("<div class=\"story\"><span>Byline</span><div>" + paragraphs + "</div></div>");
    EXPECT_TRUE(stopped.startsWith(QStringLiteral("Byline")));
}

TEST(WebArticleRoot, LinkDenseSidebarLosesToTheArticle)
{
    QString links;
    for (int i = 0; i < 30; ++i) {
        links += QStringLiteral("<li><a href=\"/t/%1\">Related headline number %1</a></li>").arg(i);
    }
    const QString markdown = markdownOf("<div class=\"content\"><ul>" + links + "</ul></div><div><p>" + lorem(400)
        + "</p><p>" + lorem(300) + "</p></div>");
    EXPECT_TRUE(markdown.startsWith(lorem(400)));
    EXPECT_FALSE(markdown.contains(QStringLiteral("Related headline")));
}

TEST(WebArticleRoot, WithoutAGoodCandidateTheBodyWithoutNoise)
{
    // Every block's text is shorter than 50: the whole body is written, navigation and scripts gone.
    const QString markdown
        = markdownOf("<nav>Menu</nav><div><p>Short text.</p></div><aside>Ad</aside><button>Go</button><p>Tail</p>");
    EXPECT_EQ(markdown, QStringLiteral("Short text.\n\nTail"));
}

TEST(WebArticleWalk, MarksLinksAndPictures)
{
    expectWalks({
        { "relative link in a paragraph", "<p>Read <a href=\"../more.html\">more</a></p>",
            "Read [more](https://news.example/world/more.html)" },
        { "headings, h5 as text", "<h2> Two </h2><h5>Five</h5>", "## Two\n\nFive" },
        // A link without words shows nothing: the words around it stay as the page has them.
        { "empty link writes nothing", "<div>a<a href=\"x\"></a>b</div>", "ab" },
        // A mark with nothing in it would show its characters: the page had none.
        { "empty strong in a paragraph", "<p>x<strong></strong>y</p>", "xy" },
        { "picture resolved", "<img src=\"/i/p.png\" alt=\"A\">", "![A](https://news.example/i/p.png)" },
        { "picture without src", "<img alt=\"A\"><p>t</p>", "t" },
        { "inline marks and code", "<p><b> bold </b> <i>it</i> <code> c </code></p>", "**bold** *it* `c`" },
        { "list items", "<ul><li>one <a href=\"https://o.example/\">two</a></li><li>three</li></ul>",
            "- one [two](https://o.example/)\n- three" },
        { "quote, rule and pre", "<blockquote> q </blockquote><hr><pre>\n code \n</pre>",
            "> q\n\n---\n\n```\n code \n```" },
        { "raw html text stays text", "<p>&lt;img src=x onerror=alert(1)&gt;</p>", "\\<img src=x onerror=alert(1)>" },
        // A stray "%" is a literal percent sign: the link is kept, the sign written escaped.
        { "stray percent in a link", "<p>Deal <a href=\"/deal?off=50%\">half</a></p>",
            "Deal [half](https://news.example/deal?off=50%25)" },
        { "stray percent in the walk", "<div><a href=\"/a%zzb\">x</a></div>", "[x](https://news.example/a%25zzb)" },
        // Only web and mail links, and only web pictures, enter a note.
        { "script link keeps its text", "<p>Go <a href=\"javascript:alert(1)\">here</a></p>", "Go here" },
        { "script link in the walk", "<div><a href=\" JavaScript:void(0)\">go</a></div>", "go" },
        { "file link keeps its text", "<li><a href=\"file:///etc/passwd\">f</a></li>", "- f" },
        { "mail link kept", "<p><a href=\"mailto:a@b.example\">mail</a></p>", "[mail](mailto:a@b.example)" },
        { "file picture dropped", "<img src=\"file:///etc/passwd\" alt=\"A\"><p>t</p>", "t" },
        { "data picture dropped", "<p>a<img src=\"data:image/png;base64,AAAA\">b</p>", "ab" },
        { "web picture kept", "<p><img src=\"http://i.example/p.png\" alt=\"P\"></p>", "![P](http://i.example/p.png)" },
    });
}

// White space between two pieces of text is one space; pieces written together stay together.
TEST(WebArticleWalk, KeepsTheSpacesBetweenPieces)
{
    expectWalks({
        { "space inside a span", "<p>image type<span>, iso-hybrid,</span><span> or hdd</span></p>",
            "image type, iso-hybrid, or hdd" },
        { "space inside marks", "<p>these are<b> main</b>, <span>contrib</span> and <tt>non-free</tt></p>",
            "these are **main**, contrib and non-free" },
        { "marks inside a word", "<p>un<b>believ</b>able</p>", "un**believ**able" },
        { "space inside a mark in the walk", "<div>The<i> --distribution </i>option</div>",
            "The *--distribution* option" },
        { "a link with space inside", "<p>see<a href=\"/n\"> note </a>here</p>",
            "see [note](https://news.example/n) here" },
        { "a heading on two lines", "<h2>8. Customizing\n  package installation</h2>",
            "## 8. Customizing package installation" },
    });
}

// Preformatted text is fenced code with its lines and spaces as they are.
TEST(WebArticleWalk, PreformattedTextKeepsItsLines)
{
    expectWalks({
        { "leading spaces of the first line", "<pre>  export A=1\n  export B=\"x y\"</pre>",
            "```\n  export A=1\n  export B=\"x y\"\n```" },
        { "tags, entities and br", "<pre>a<b>b</b>&lt;c&gt;<br>d</pre>", "```\nab<c>\nd\n```" },
        { "backticks inside", "<pre>a ``` b</pre>", "````\na ``` b\n````" },
        { "white space only", "<p>a</p><pre> </pre>", "a" },
    });
}

// A link whose address cannot be resolved keeps its words; the import goes on.
TEST(WebArticleWalk, UnresolvableReferenceKeepsTheWords)
{
    for (const char* href : { "http://[::1/x", "https://host:port/", "", "foo):", "made-up-scheme://foo,bar" }) {
        EXPECT_EQ(markdownOf(QStringLiteral("<p>See <a href=\"%1\">this</a></p>").arg(QLatin1String(href))),
            QStringLiteral("See this"))
            << href;
    }
    EXPECT_THROW(WebMarkdownWriter::resolveReference(kWebBase, QStringLiteral("http://[::1/x")), ArgumentError);
    EXPECT_EQ(WebMarkdownWriter::resolveReference(kWebBase, QStringLiteral("a b.png")),
        QStringLiteral("https://news.example/world/2026/a%20b.png"));
}

TEST(WebArticleTitle, TitleThenHeadingThenOpenGraph)
{
    struct Case {
        const char* name;
        QString html;
        std::optional<QString> title;
    };
    const std::vector<Case> cases {
        { "title", "<title> T </title><h1>H</h1>", QStringLiteral("T") },
        { "blank title, heading", "<title>  </title><h1> H </h1>", QStringLiteral("H") },
        { "a heading's lines", "<h1>Chapter 1<br>The Beginning</h1>", QStringLiteral("Chapter 1 The Beginning") },
        { "open graph", "<meta property=\"og:title\" content=\" O \"><h1> </h1>", QStringLiteral("O") },
        { "none", "<p>text</p>", std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebArticleExtractor::extractTitle(HtmlDocument::parse(c.html)), c.title) << c.name;
    }
}

// Markup written as text on a page reaches the markdown as text, and the renderer shows it as text:
// no picture is made and nothing of it is read as HTML.
TEST(WebArticleWalk, MarkdownFromAPageRendersWithoutRawHtml)
{
    const QString markdown = markdownOf(
        "<p>&lt;img src=\"https://evil.example/x.png\" onerror=\"alert(1)\"&gt; and &lt;b&gt;bold&lt;/b&gt;</p>");
    QTextDocument document;
    MarkdownOptions options;
    bool askedForImage = false;
    options.images = [&askedForImage](const MarkdownImageRequest&) {
        askedForImage = true;
        return MarkdownImage::message(QString());
    };
    MarkdownRenderer(options).renderDocument(document, markdown);
    EXPECT_FALSE(askedForImage);
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("<img src=\"https://evil.example/x.png\"")));
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("<b>bold</b>")));
}
