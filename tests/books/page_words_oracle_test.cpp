// The word oracle reads the namespace an element stands in (HTML, SVG or MathML) from the page's tree
// itself, as a browser's parser places it, never from the namespace the application's parser gave
// the node, which the writer reads too: a parser that put an element in the wrong namespace would
// otherwise have the oracle and the writer agree on the wrong words. Each row parses a page, gives
// some of its elements a wrong namespace by hand, and expects the words a browser shows of the page.
#include "support/page_words.h"

#include "core/html/html_document.h"
#include "core/html/html_node.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace kestrine;

namespace {

using Ns = HtmlNode::Namespace;

struct OracleCase {
    const char* name;
    const char* html;
    // The elements (by name) given the wrong namespace.
    std::vector<const char*> misplaced;
    Ns wrong;
    const char* words;
};

const OracleCase kOracleCases[] = {
    { "svg desc taken for HTML", "<div><svg><desc>hidden</desc><text>Label</text></svg></div>", { "desc" }, Ns::Html,
        "Label" },
    { "svg metadata in a group taken for HTML", "<p>a <svg><g><metadata>m</metadata><text>t</text></g></svg> b</p>",
        { "g", "metadata" }, Ns::Html, "a t b" },
    { "formula annotation taken for HTML",
        "<p>Area <math><semantics><mi>x</mi><annotation>chi</annotation></semantics></math> here</p>",
        { "semantics", "annotation" }, Ns::Html, "Area x here" },
    { "an HTML desc taken for SVG", "<p>a <desc>shown</desc> b</p>", { "desc" }, Ns::Svg, "a shown b" },
    { "HTML in a foreignObject taken for SVG", "<svg><foreignObject><p><desc>shown</desc></p></foreignObject></svg>",
        { "p", "desc" }, Ns::Svg, "shown" },
    { "an svg in a text element of a formula taken for MathML",
        "<math><mtext>t <svg><desc>hidden</desc><text>u</text></svg></mtext></math>", { "svg", "desc" }, Ns::MathMl,
        "t u" },
    { "the second child of a semantics taken for HTML",
        "<math><semantics><mrow><mi>y</mi></mrow><mrow><mi>z</mi></mrow></semantics></math>", { "mrow" }, Ns::Html,
        "y" },
};

void misplace(HtmlNode& node, const std::vector<const char*>& names, Ns wrong)
{
    for (HtmlNode* child = node.firstChild(); child; child = child->nextSibling()) {
        if (child->isElement()) {
            for (const char* name : names) {
                if (child->name() == QLatin1String(name)) {
                    child->setElementNamespace(wrong);
                }
            }
        }
        misplace(*child, names, wrong);
    }
}

} // namespace

TEST(PageWordsOracle, TellsForeignContentByItsOwnReadingOfThePage)
{
    for (const OracleCase& c : kOracleCases) {
        const QStringList expected = page_words::splitWords(QString::fromUtf8(c.words));
        HtmlDocument document = HtmlDocument::parse(QString::fromUtf8(c.html));
        ASSERT_NE(document.body(), nullptr) << c.name;
        EXPECT_EQ(page_words::browserWords(*document.body()), expected) << c.name << " (as parsed)";
        misplace(*document.body(), c.misplaced, c.wrong);
        EXPECT_EQ(page_words::browserWords(*document.body()), expected) << c.name << " (namespaces misplaced)";
    }
}
