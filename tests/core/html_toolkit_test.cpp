/*
 * Feeds small HTML snippets through the parser, the selectors, the tree edits and the serializer,
 * and compares what comes out with exact strings. In the tests that need a tree, a document is
 * parsed first, selectors then yield pointers to its nodes, and edits made through those pointers
 * show up when the same document is serialized or read as text. Two tests need no document: one
 * hands malformed selectors to the selector parser, the other copies bytes straight into an arena.
 * No state is shared between tests.
 */
#include "core/errors/app_failure.h"
#include "core/html/html_document.h"
#include "core/html/html_selector.h"
#include "core/html/html_serializer.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Serializes only what is inside the body, so expected strings need no html, head or body tags
// around them. The body is dereferenced unchecked: call this only on a document that has one.
QString bodyHtml(const HtmlDocument& document)
{
    return HtmlSerializer::serializeChildren(*document.body());
}

// Joins element name and id without a separator, so a p with id p1 reads "pp1". The order of the
// nodes is kept, which makes comparisons check order as well as membership.
QStringList names(const std::vector<HtmlNode*>& nodes)
{
    QStringList result;
    for (const HtmlNode* node : nodes) {
        result.append(node->name() + node->attributeOr(u"id"));
    }
    return result;
}

} // namespace

TEST(HtmlDocument, ParsesAndRepairs)
{
    // Neither paragraph is closed: the second p start tag ends the first, and the upper-case tag
    // and attribute are found below under lower-case names.
    HtmlDocument document = HtmlDocument::parse(QStringLiteral("<P ID=a>one<p>two &amp; <b>three"));
    ASSERT_NE(document.body(), nullptr);
    ASSERT_NE(document.head(), nullptr);
    const auto paragraphs = querySelectorAll(document.root(), QStringLiteral("p"));
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[0]->attributeOr(u"id"), QStringLiteral("a"));
    EXPECT_EQ(paragraphs[1]->textContent(), QStringLiteral("two & three"));
    EXPECT_EQ(document.body()->textContent(), QStringLiteral("onetwo & three"));
}

TEST(HtmlSerializer, WritesEditedAttributesAndEscapes)
{
    HtmlDocument document = HtmlDocument::parse(
        QStringLiteral("<p class=\"c\">a &lt; b<img alt='x \"y\"' src=\"old.png\" data-k=v><br></p>"));
    HtmlNode* image = querySelector(document.root(), QStringLiteral("img"));
    ASSERT_NE(image, nullptr);
    // An existing attribute is replaced where it stands, so src stays between alt and data-k,
    // while the new title goes last.
    image->setAttribute(QStringLiteral("src"), QStringLiteral("/a b/new&1.png"));
    image->setAttribute(QStringLiteral("title"), QStringLiteral("t\u00A0"));
    EXPECT_EQ(bodyHtml(document),
        QStringLiteral("<p class=\"c\">a &lt; b<img alt=\"x &quot;y&quot;\" src=\"/a b/new&amp;1.png\" data-k=\"v\" "
                       "title=\"t&nbsp;\"><br></p>"));
}

TEST(HtmlSerializer, RawTextCommentsDoctypeAndRoundTrip)
{
    // The pre starts with two line breaks because HTML drops the first one after the tag: the tree
    // holds one, and the serializer has to write two again. Style and script text must come back
    // unescaped, textarea text escaped.
    const QString source = QStringLiteral("<!DOCTYPE html><html><head><style>a > b {}</style></head><body>"
                                          "<!-- note --><script>if (a < b && c) {}</script><pre>\n\nx</pre>"
                                          "<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject></svg>"
                                          "<textarea>&lt;t&gt;</textarea></body></html>");
    const HtmlDocument document = HtmlDocument::parse(source);
    const QString written = document.toHtml();
    EXPECT_EQ(written,
        QStringLiteral("<!DOCTYPE html><html><head><style>a > b {}</style></head><body><!-- note -->"
                       "<script>if (a < b && c) {}</script><pre>\n\nx</pre>"
                       "<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject></svg>"
                       "<textarea>&lt;t&gt;</textarea></body></html>"));
    // A second parse of what was written gives the same tree.
    EXPECT_EQ(HtmlDocument::parse(written).toHtml(), written);
}

TEST(HtmlSelector, MatchesTheSupportedForms)
{
    const HtmlDocument document = HtmlDocument::parse(QStringLiteral(
        "<div id=d1 role=main><p id=p1>x</p><MAIN id=m1></MAIN></div><article id=a1 role=\"main\"></article>"
        "<meta id=t1 property=\"og:title\" content=\"T\"><meta id=t2 property=\"og:type\"><span id=s1 data-x></span>"));
    const HtmlNode& root = document.root();
    struct Case {
        const char* selector;
        QStringList expected;
    };
    // Matches come in document order, not in the order of the selector list: "main, p , article"
    // yields the p first. Element names match in either case, but attribute values are exact, so
    // "Main" finds nothing.
    const std::vector<Case> cases = {
        { "p", { "pp1" } },
        { "MAIN", { "mainm1" } },
        { "[role=\"main\"]", { "divd1", "articlea1" } },
        { "[role=main]", { "divd1", "articlea1" } },
        { "[ role = 'main' ]", { "divd1", "articlea1" } },
        { "article[role=\"main\"]", { "articlea1" } },
        { "meta[property=\"og:title\"]", { "metat1" } },
        { "meta[property]", { "metat1", "metat2" } },
        { "[data-x]", { "spans1" } },
        { "[role=\"Main\"]", {} },
        { "main, p , article", { "pp1", "mainm1", "articlea1" } },
        { "span[data-x], [id=p1]", { "pp1", "spans1" } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(querySelectorAll(root, QString::fromLatin1(c.selector))), c.expected) << c.selector;
    }
    // The first match below the scope, never the scope itself.
    HtmlNode* div = querySelector(root, QStringLiteral("div"));
    ASSERT_NE(div, nullptr);
    EXPECT_EQ(querySelector(*div, QStringLiteral("div")), nullptr);
    EXPECT_EQ(querySelector(*div, QStringLiteral("*"))->name(), QStringLiteral("p"));
}

TEST(HtmlSelector, RefusesOtherForms)
{
    // Each of these must throw at parsing; a selector that quietly matched nothing would hide the
    // mistake from its caller.
    for (const char* selector : { "", "div p", ".x", "#id", "a:hover", "[", "[x=]", "p,", "[x=\"open]", "div > p" }) {
        EXPECT_THROW(HtmlSelector::parse(QString::fromLatin1(selector)), ArgumentError) << selector;
    }
}

TEST(HtmlNode, RemoveAllTakesOutEveryNodeAndKeepsTheRestInOrder)
{
    struct Case {
        const char* html;
        const char* selector;
        const char* left;
    };
    // In the second case the div keeps only "a" and "f" around the removed nav, and the aside goes
    // whole, leaving "h". Inside svg a style element is not raw text, so the script in it is an
    // element and both are matched.
    const Case cases[] = {
        { "<p>a</p><script>1</script><p>b</p><style>x</style><script>2</script><p>c</p>", "script, style",
            "<p>a</p><p>b</p><p>c</p>" },
        // Inside one another: the inner ones go with the outer.
        { "<div>a<nav>b<form>c<button>d</button></form>e</nav>f</div><aside><nav>g</nav></aside>h",
            "nav, form, button, aside", "<div>af</div>h" },
        { "<svg><style><script>1</script></style></svg>x", "script, style", "<svg></svg>x" },
        { "<p>a</p>", "script", "<p>a</p>" },
    };
    for (const Case& c : cases) {
        HtmlDocument document = HtmlDocument::parse(QString::fromLatin1(c.html));
        // Collected before anything is removed, so the list can hold an element together with its
        // own descendants.
        const std::vector<HtmlNode*> doomed = querySelectorAll(document.root(), QString::fromLatin1(c.selector));
        HtmlNode::removeAll(doomed);
        EXPECT_EQ(bodyHtml(document), QString::fromLatin1(c.left)) << c.html;
        // The nodes left behind must still point to the body as their parent.
        for (const auto& child : document.body()->children()) {
            EXPECT_EQ(child->parent(), document.body());
        }
    }
}

// A page's texts are decoded straight into its arena, the usual characters by the arena itself and
// the rest by Qt's decoder; either way they must read as QString::fromUtf8 reads them.
TEST(HtmlArena, CopiesUtf8AsQtDecodesIt)
{
    // The literal with the leading mark is split in two because a hex escape takes in every hex
    // digit after it: the "af" of "after" would otherwise join \xBF.
    const std::string cases[] = {
        "plain ASCII text longer than eight bytes",
        "caf\xC3\xA9 \xE2\x80\x94 \xE4\xB8\xAD\xE6\x96\x87 and a long ASCII tail after them",
        // Four bytes: a pair of surrogates.
        "smile \xF0\x9F\x98\x80 then \xC3\xA9",
        // A byte order mark: dropped at the very start only.
        "\xEF\xBB\xBF"
        "after the mark",
        "before \xEF\xBB\xBF the mark",
        "\xEF\xBB\xBF",
        // Noncharacters are characters.
        "\xEF\xBF\xBE\xEF\xBF\xBF",
        // No UTF-8: overlong forms, a surrogate, a sequence cut short, a stray continuation byte.
        "\xC0\x80 \xE0\x80\x80 \xE0\x9F\xBF x",
        "\xED\xA0\x80 \xED\x9F\xBF",
        "cut \xE2\x82",
        "\xC3",
        "stray \x80\xBF and \xFF\xFE then \xC3\xA9",
        "\xE2\x82\xC3\xA9 \xF4\x90\x80\x80 \xF0\x8F\xBF\xBF",
    };
    for (const std::string& utf8 : cases) {
        HtmlArena arena;
        EXPECT_EQ(arena.copyUtf8(utf8).toString(), QString::fromUtf8(utf8.data(), qsizetype(utf8.size())))
            << QByteArray::fromStdString(utf8).toHex(' ').constData();
        // Cut one after another from the same block, texts keep apart.
        const QStringView first = arena.copyUtf8(utf8);
        // The first text is compared only after this copy, so a second text written over its end
        // would show. Decoded lengths differ from byte lengths: é is two bytes but one UTF-16
        // unit.
        const QStringView second = arena.copyUtf8("xyz");
        EXPECT_EQ(first.toString(), QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
        EXPECT_EQ(second, u"xyz");
    }
}

TEST(HtmlDocument, DeepNestingStaysOffTheStack)
{
    // Far deeper than any stack could follow; the content keeps its order under the depth limit.
    const int depth = 20000;
    QString html;
    // No element is closed, so each opens inside the one before. The digit after each start tag, 0
    // to 9 over and over, reveals text that is lost or moved.
    for (int i = 0; i < depth; ++i) {
        html += (i % 2 == 0 ? QStringLiteral("<div>") : QStringLiteral("<span>")) + QString::number(i % 10);
    }
    HtmlDocument document = HtmlDocument::parse(html);
    QString expected;
    for (int i = 0; i < depth; ++i) {
        expected += QString::number(i % 10);
    }
    EXPECT_EQ(document.body()->textContent(), expected);
    int deepest = 0;
    // Starts at the last span in document order, the one opened last, and counts it and its
    // ancestors up to the root.
    for (const HtmlNode* node = querySelectorAll(document.root(), QStringLiteral("span")).back(); node;
         node = node->parent()) {
        ++deepest;
    }
    EXPECT_LE(deepest, HtmlDocument::kMaxDepth + 2);
    // Everything is written back, in order.
    EXPECT_EQ(HtmlDocument::parse(document.toHtml()).body()->textContent(), expected);
}
