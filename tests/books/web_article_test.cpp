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
    return WebArticleExtractor::htmlToMarkdown(document.body(), kWebBase, document.sourceBytes());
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

// What the page hides is no article: it is neither scored nor chosen, whether the page hides it with
// the hidden attribute or its style, so the visible article is the note though it is smaller (it
// came out blank, the import failing with "网页未返回正文内容").
TEST(WebArticleRoot, WhatThePageHidesIsNeverTheArticle)
{
    const QString hidden = "<p>" + lorem(600) + "</p><p>" + lorem(600) + "</p><p>" + lorem(600) + "</p>";
    const QString shown = QStringLiteral("Shown sentence of the article. ").repeated(8).trimmed();
    const QString article = "<p>" + shown + "</p>";
    struct Case {
        const char* name;
        QString body;
    };
    const Case cases[] = {
        { "the hidden attribute", "<div hidden>" + hidden + "</div><div>" + article + "</div>" },
        { "display none", "<div style=\"color: red; display: none\">" + hidden + "</div><div>" + article + "</div>" },
        { "visibility hidden", "<div style=\"visibility:hidden\">" + hidden + "</div><div>" + article + "</div>" },
        { "a hidden article element", "<article hidden>" + hidden + "</article><div>" + article + "</div>" },
        // The block around both would be followed down into the hidden one, the strongest child.
        { "a hidden block inside the article's",
            "<div><div style=\"display:none\">" + hidden + "</div>" + article + "</div>" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(markdownOf(c.body).toStdString(), shown.toStdString()) << c.name;
    }
}

// An address that cannot be resolved is refused (the walk then keeps the link's words: the table of
// converted pages); a space in one is escaped.
TEST(WebArticleReference, ResolvesAgainstThePageOrRefuses)
{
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
