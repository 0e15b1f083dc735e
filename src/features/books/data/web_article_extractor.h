#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace kestrine {

class HtmlDocument;
class HtmlNode;
class TextWork;

// An element that may hold a web page's article, with its score.
struct WebArticleCandidate {
    HtmlNode* element = nullptr;
    double score = 0;
};

// Finds the article of a downloaded web page and turns it into markdown. Nothing runs the page's
// scripts: the page is only parsed. Every routine is a pure function of the tree it is given. The
// search for the article gathers the figures of every element (text length, paragraphs, link
// text) in one walk from the leaves up, so it stays linear in the page however deep it nests. It
// counts only what a reader sees: what the page hides (the hidden attribute, display: none in a
// style attribute) is neither scored nor chosen, and words its style makes invisible (visibility)
// are no text of a block, as the writer leaves both out.
class WebArticleExtractor final {
public:
    WebArticleExtractor() = delete;

    // The text of the first "title", else of the first "h1", else the "content" of the first
    // og:title meta element; each trimmed and taken only when not empty.
    static std::optional<QString> extractTitle(const HtmlDocument& document);

    // The article below `body` (or the whole body when none is found) as markdown, trimmed; empty
    // without a body. May remove noise elements from the document, so read the title first. Links
    // and pictures are resolved against `base`; a reference that cannot be resolved throws an
    // ArgumentError. What it writes is bound by the page's bytes (HtmlDocument::sourceBytes): past
    // the bound it throws HtmlMarkdownWriter::TooLarge.
    // The work of finding the article and of writing it is counted into `work` when given, whose
    // stop ends either (TextWork::Stopped).
    static QString htmlToMarkdown(HtmlNode* body, const QUrl& base, qsizetype pageBytes, TextWork* work = nullptr);

    // The element that holds the article, or none: first the "article", [role="main"] and "main"
    // elements a reader sees with at least 80 characters of text; else, once the noise is removed,
    // the best scored block followed down its strongest children, when it holds at least 50
    // characters. Its work (every node of the page it looks at) is counted into `work` when given.
    static HtmlNode* findArticleRoot(HtmlNode& body, TextWork* work = nullptr);
    // Removes every noise element (scripts, forms, navigation, ...) below `body`.
    static void stripNoise(HtmlNode& body);
    // The blocks (div, article, section, main, td, li) of `body` and below that a reader sees and
    // that score above 0, in document order.
    static std::vector<WebArticleCandidate> collectCandidates(HtmlNode& body);

    static double calcScore(const HtmlNode& element);
    // How many of the words of its class and id are in the positive (or negative) list.
    static int classWeight(const HtmlNode& element, bool positive);
    // The share of the element's text (what a reader sees of it) that sits in links.
    static double linkDensity(const HtmlNode& element);
    // Every text below the node, joined without separators, trimmed (scripts and styles included).
    static QString extractText(const HtmlNode& node);
};

} // namespace kestrine
