// The entities an XHTML page declares in its doctype: expanded as an XML reader expands them,
// before either of the page's parsers reads it, and held to bounds that keep what comes out linear
// in the page.
#include "core/html/html_declared_entities.h"
#include "core/html/html_document.h"
#include "core/text/text_work.h"

#include "support/html_tree_text.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <tuple>

using namespace kestrine;
namespace entities = kestrine::html_declared_entities;

namespace {

// A page of a doctype with the internal subset, the body after it.
std::string entitiesPage(const std::string& subset, const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE html [" + subset + "]>\n<html><body>" + body + "</body></html>";
}

// What the page reads as after the doctype, its subset left out.
std::string entitiesExpanded(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE html>\n<html><body>" + body + "</body></html>";
}

} // namespace

TEST(DeclaredEntities, AreExpandedAsAnXmlReaderExpandsThem)
{
    struct Case {
        const char* name;
        std::string subset;
        std::string body;
        std::string expanded;
    };
    const Case cases[] = {
        { "text", "<!ENTITY pub \"Harbour Press\">", "<p>&pub;, &pub;</p>", "<p>Harbour Press, Harbour Press</p>" },
        { "markup is markup", "<!ENTITY sig '<em class=\"s\">Yours</em>'>", "<p>&sig;</p>",
            "<p><em class=\"s\">Yours</em></p>" },
        { "entities in entities", "<!ENTITY a \"A&b;\"><!ENTITY b 'B&c;'><!ENTITY c \"C\">", "&a;", "ABC" },
        // Character references are read where the entity is declared, the rest where it is used.
        { "character references", "<!ENTITY amp2 \"&#38;#38;\"><!ENTITY lt2 \"&#60;b>x&#60;/b>\">", "&amp2;&lt2;",
            "&#38;<b>x</b>" },
        // Those HTML reads otherwise than XML are read where the entity is used, as the page's own.
        { "character references HTML reads otherwise", "<!ENTITY d \"&#133;&#x85;&#0;&#13;\">", "&d;",
            "&#133;&#x85;&#0;&#13;" },
        { "references XML does not declare stay", "<!ENTITY n \"a&nbsp;b\">", "&n;&nbsp;&other;",
            "a&nbsp;b&nbsp;&other;" },
        { "the first declaration binds", "<!ENTITY x \"one\"><!ENTITY x \"two\">", "&x;", "one" },
        { "the five of XML are its own", "<!ENTITY amp \"and\"><!ENTITY lt 'less'>", "&amp;&lt;", "&amp;&lt;" },
        { "names are case-sensitive", "<!ENTITY Pub \"P\">", "&Pub;&pub;", "P&pub;" },
        { "in attribute values", "<!ENTITY t \"say &quot;hi&quot; to 'x'\"><!ENTITY q '\"'><!ENTITY m \"<b>\">",
            "<p title=\"&t;&q;&m;\" alt='&q;&t;' data-x=&t;>x</p>",
            "<p title=\"say &quot;hi&quot; to 'x'&#34;&lt;b>\" alt='\"say &quot;hi&quot; to &#39;x&#39;' "
            "data-x=&t;>x</p>" },
        { "not in comments, CDATA or instructions", "<!ENTITY e \"E\">",
            "<!-- &e; --><![CDATA[&e;]]><?pi &e;?>&e;<p a=\"&e;\"/>",
            "<!-- &e; --><![CDATA[&e;]]><?pi &e;?>E<p a=\"E\"/>" },
        { "comments inside a replacement stay", "<!ENTITY c \"<!-- &d; -->\"><!ENTITY d \"D\">", "&c;&d;",
            "<!-- &d; -->D" },
        // Nothing is fetched from outside the book: such an entity is nothing.
        { "entities outside the book",
            "<!ENTITY ext SYSTEM \"file:///etc/passwd\"><!ENTITY pic PUBLIC \"-//X\" "
            "\"http://example.com/x\" NDATA gif>",
            "a&ext;b&pic;c", "abc" },
        // A reader that does not read a parameter entity does not read the declarations after it.
        { "declarations after a parameter entity",
            "<!ENTITY % decls \"<!ENTITY late 'L'>\"><!ENTITY early \"E\">%decls;<!ENTITY after \"A\">",
            "&early;&late;&after;", "E&late;&after;" },
        { "a parameter entity inside a value binds nothing", "<!ENTITY % p \"x\"><!ENTITY v \"a%p;\">", "&v;", "&v;" },
        // An entity that holds itself is not well formed: the reference inside it stays as written.
        { "recursion", "<!ENTITY a \"[&b;]\"><!ENTITY b \"(&a;)\">", "&a;", "[(&a;)]" },
        { "the rest of the subset", "<!ELEMENT p ANY><!ATTLIST p a CDATA \"]>\"><?pi ]> ?><!-- ]> -->", "<p>x</p>",
            "<p>x</p>" },
        { "a reference without its semicolon", "<!ENTITY e \"E\">", "&e &e;", "&e E" },
    };
    for (const Case& c : cases) {
        const std::optional<std::string> expanded = entities::expand(entitiesPage(c.subset, c.body));
        ASSERT_TRUE(expanded) << c.name;
        EXPECT_EQ(*expanded, entitiesExpanded(c.expanded)) << c.name;
    }
}

TEST(DeclaredEntities, APageWithoutAnInternalSubsetStaysAsItIs)
{
    const char* const pages[] = {
        "<html><body>&pub;</body></html>",
        "<!DOCTYPE html><html><body>&pub;</body></html>",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN [\" \"x.dtd\"><html/>",
        "<html><body><!DOCTYPE html [<!ENTITY e \"E\">]>&e;</body></html>",
        // A subset that does not end is not read.
        "<!DOCTYPE html [<!ENTITY e \"E\"><html><body>&e;</body></html>",
        "<!DOCTYPE html [<!ENTITY e \"E\">] x><html><body>&e;</body></html>",
    };
    for (const char* page : pages) {
        EXPECT_FALSE(entities::expand(page)) << page;
    }
    // The prolog before the doctype, a byte order mark included, stays.
    EXPECT_EQ(entities::expand("\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><!DOCTYPE html\n  [ ]  ><html/>").value(),
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><!DOCTYPE html><html/>");
}

// Entities that would grow the page past its bound: the page grows no further, whatever it declares.
TEST(DeclaredEntities, AnExpansionStaysWithinItsBound)
{
    // Ten levels of ten references each (a billion laughs), and an entity expanding to nothing
    // referred to a million times over (all work, no text).
    std::string laughs = "<!ENTITY l0 \"lol\">";
    std::string nothing = "<!ENTITY n0 \"\">";
    for (int level = 1; level <= 9; ++level) {
        std::string refs;
        std::string empty;
        for (int k = 0; k < 10; ++k) {
            refs += "&l" + std::to_string(level - 1) + ";";
            empty += "&n" + std::to_string(level - 1) + ";";
        }
        laughs += "<!ENTITY l" + std::to_string(level) + " \"" + refs + "\">";
        nothing += "<!ENTITY n" + std::to_string(level) + " \"" + empty + "\">";
    }
    const std::tuple<std::string, std::string, std::string> pages[] = {
        { laughs, "<p>&l9;</p><p>&l0;</p>", "<p>&l9;</p><p>&l0;</p>" },
        { nothing, "<p>&n9;&n9;</p>", "<p>&n9;&n9;</p>" },
    };
    for (const auto& [subset, body, kept] : pages) {
        const std::string page = entitiesPage(subset, body);
        const std::optional<std::string> expanded = entities::expand(page);
        ASSERT_TRUE(expanded);
        EXPECT_LE(expanded->size(), page.size() * (1 + entities::kGrowthPerByte) + entities::kGrowthBase);
        // Past the bound a reference is left as written, and every one after it.
        EXPECT_EQ(*expanded, entitiesExpanded(kept));
    }
    // Within the bound the same entities are expanded whole: three levels of ten.
    const std::optional<std::string> small = entities::expand(entitiesPage(laughs, "&l3;"));
    ASSERT_TRUE(small);
    EXPECT_EQ(*small, entitiesExpanded([] {
        std::string lol;
        for (int k = 0; k < 1000; ++k) {
            lol += "lol";
        }
        return lol;
    }()));
    // Nesting deeper than the bound: the deepest reference stays as written.
    std::string deep = "<!ENTITY d0 \"x\">";
    for (int level = 1; level <= entities::kMaxNesting + 1; ++level) {
        deep += "<!ENTITY d" + std::to_string(level) + " \"&d" + std::to_string(level - 1) + ";\">";
    }
    EXPECT_EQ(entities::expand(entitiesPage(deep, "&d" + std::to_string(entities::kMaxNesting - 1) + ";")).value(),
        entitiesExpanded("x"));
    EXPECT_EQ(entities::expand(entitiesPage(deep, "&d" + std::to_string(entities::kMaxNesting) + ";")).value(),
        entitiesExpanded("&d0;"));
    // Declarations past the most that are read bind nothing.
    std::string many;
    for (size_t k = 0; k <= entities::kMaxDeclarations; ++k) {
        many += "<!ENTITY e" + std::to_string(k) + " \"" + std::to_string(k) + "\">";
    }
    const std::string last = "&e" + std::to_string(entities::kMaxDeclarations) + ";";
    EXPECT_EQ(entities::expand(entitiesPage(many, "&e0;" + last)).value(), entitiesExpanded("0" + last));
}

// Pages whose entities once cost the square of their size to read: their work stays a few steps
// for each byte of the page, as their output stays within its bound.
TEST(DeclaredEntities, TheirWorkGrowsLinearlyWithThePage)
{
    const std::string name(8000, 'n');
    std::string references;
    for (int k = 0; k < 8000; ++k) {
        references += "&a;";
    }
    const std::pair<const char*, std::string> pages[] = {
        // Each "&" of a value once looked for its ";" to the value's end (1 MiB of them: 7.1 s).
        { "a value of \"&\"", entitiesPage("<!ENTITY e \"" + std::string(20000, '&') + ";\">", "&e;") },
        { "a value of \"&#\"",
            entitiesPage(
                "<!ENTITY e \"" +
                    [] {
                        std::string value;
                        for (int k = 0; k < 10000; ++k) {
                            value += "&#";
                        }
                        return value;
                    }()
                    + ";\">",
                "&e;") },
        // A reference to a long name, made again and again: each counted as a few bytes.
        { "references to a long name",
            entitiesPage("<!ENTITY " + name + " \"\"><!ENTITY a \"&" + name + ";\">", references) },
        { "a page of \"&\"", entitiesPage("<!ENTITY e \"E\">", std::string(20000, '&') + ";") },
    };
    constexpr size_t kStepsPerByte = 8;
    for (const auto& [shape, page] : pages) {
        TextWork work;
        ASSERT_TRUE(entities::expand(page, &work)) << shape;
        EXPECT_LE(work.steps(), kStepsPerByte * page.size() + entities::kGrowthBase)
            << shape << ": " << work.steps() << " steps for " << page.size() << " bytes";
    }
}

// A stop asked of the import ends the reading of a page's entities within the page.
TEST(DeclaredEntities, AStopEndsTheirReading)
{
    const std::string page = entitiesPage("<!ENTITY e \"E\">", [] {
        std::string body;
        for (int k = 0; k < 100000; ++k) {
            body += "&e; ";
        }
        return body;
    }());
    TextWork whole;
    ASSERT_TRUE(entities::expand(page, &whole));
    StopFlag stop;
    stop.set();
    TextWork stopped(&stop);
    EXPECT_THROW(entities::expand(page, &stopped), TextWork::Stopped);
    EXPECT_LT(stopped.steps(), whole.steps() / 2);
}

// Both ways of reading a page read what it declares alike: as XML, and by the HTML parser when the
// page is not well formed (which showed the rest of the subset as text).
TEST(DeclaredEntities, BothWaysOfReadingAPageReadThemAlike)
{
    const QByteArray page = QByteArray::fromStdString(
        entitiesPage("<!ENTITY sig \"<em>Yours</em> truly\"><!ATTLIST p class CDATA #IMPLIED>", "<p>&sig;</p>"));
    const std::optional<HtmlDocument> xml = HtmlDocument::parseXhtmlAsXml(page);
    ASSERT_TRUE(xml);
    const QString tree = test::htmlTreeText(xml->root());
    EXPECT_EQ(tree.toStdString(), test::htmlTreeText(HtmlDocument::parseXhtmlAsHtml(page).root()).toStdString());
    EXPECT_TRUE(tree.contains(u"<em ns=")) << tree.toStdString();
    EXPECT_FALSE(tree.contains(u"]>")) << tree.toStdString();
}
