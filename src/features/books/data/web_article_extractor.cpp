#include "features/books/data/web_article_extractor.h"

#include "core/html/html_document.h"
#include "core/html/html_selector.h"
#include "core/html/markdown_writer/html_markdown_writer.h"
#include "core/text/text_util.h"
#include "features/books/data/web_markdown_writer.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace kestrine {

namespace {

const QStringList kWebNoiseTags { QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("noscript"),
    QStringLiteral("iframe"), QStringLiteral("svg"), QStringLiteral("form"), QStringLiteral("button"),
    QStringLiteral("select"), QStringLiteral("textarea"), QStringLiteral("input"), QStringLiteral("video"),
    QStringLiteral("audio"), QStringLiteral("object"), QStringLiteral("embed"), QStringLiteral("canvas"),
    QStringLiteral("nav"), QStringLiteral("header"), QStringLiteral("footer"), QStringLiteral("aside") };

const QStringList kWebPositiveTokens { QStringLiteral("article"), QStringLiteral("post"), QStringLiteral("content"),
    QStringLiteral("entry"), QStringLiteral("main"), QStringLiteral("text"), QStringLiteral("blog"),
    QStringLiteral("story"), QStringLiteral("body"), QStringLiteral("hentry"), QStringLiteral("page"),
    QStringLiteral("chapter"), QStringLiteral("essay"), QStringLiteral("news") };

const QStringList kWebNegativeTokens { QStringLiteral("comment"), QStringLiteral("sidebar"), QStringLiteral("footer"),
    QStringLiteral("nav"), QStringLiteral("menu"), QStringLiteral("widget"), QStringLiteral("ad"),
    QStringLiteral("promo"), QStringLiteral("related"), QStringLiteral("social"), QStringLiteral("share"),
    QStringLiteral("meta"), QStringLiteral("tag"), QStringLiteral("sponsor"), QStringLiteral("tool"),
    QStringLiteral("shopping"), QStringLiteral("banner"), QStringLiteral("popup"), QStringLiteral("overlay"),
    QStringLiteral("cookie"), QStringLiteral("subscribe"), QStringLiteral("newsletter"), QStringLiteral("recommend"),
    QStringLiteral("carousel"), QStringLiteral("slider") };

// The root found by the selector pass must hold more text than this; the scored one more than the
// second figure.
constexpr qsizetype kWebSelectorMinText = 80;
constexpr qsizetype kWebScoredMinText = 50;
constexpr double kWebDescentMinScore = 20;
constexpr double kWebDescentRatio = 0.75;

bool webIsCandidateTag(const QString& name)
{
    return name == u"div" || name == u"article" || name == u"section" || name == u"main" || name == u"td"
        || name == u"li";
}

double webTagBase(const QString& name)
{
    if (name == u"article") {
        return 5;
    }
    if (name == u"p") {
        return 3;
    }
    if (name == u"pre" || name == u"td") {
        return 2;
    }
    if (name == u"blockquote") {
        return 1.5;
    }
    return 1;
}

const QRegularExpression& webTokenSeparator()
{
    static const QRegularExpression separator(
        QStringLiteral("(?:%1|[\\-_:])+").arg(QLatin1String(text::kWhitespaceClass)));
    return separator;
}

// A run of texts joined, told by its length and the white space at its ends: enough to know the
// length of the run trimmed, and to join runs without building them.
struct WebTextRun {
    qsizetype length = 0;
    qsizetype leading = 0; // white space at the start (all of it when blank)
    qsizetype trailing = 0; // and at the end
    bool blank = true;

    static WebTextRun of(QStringView text)
    {
        WebTextRun run { .length = text.size() };
        while (run.leading < text.size() && text::isWhitespace(text.at(run.leading))) {
            ++run.leading;
        }
        run.blank = run.leading == text.size();
        run.trailing = run.leading;
        if (!run.blank) {
            run.trailing = 0;
            while (text::isWhitespace(text.at(text.size() - 1 - run.trailing))) {
                ++run.trailing;
            }
        }
        return run;
    }

    void append(const WebTextRun& next)
    {
        leading = blank ? length + next.leading : leading;
        trailing = next.blank ? next.length + trailing : next.trailing;
        length += next.length;
        blank = blank && next.blank;
    }

    qsizetype trimmedLength() const { return blank ? 0 : length - leading - trailing; }
};

// What a score needs of an element: its text, the paragraphs and the link text below it.
struct WebBlockStats {
    WebTextRun text;
    int paragraphs = 0;
    qsizetype linkText = 0;
};

using WebStats = std::unordered_map<const HtmlNode*, WebBlockStats>;

// The figures of `root` and of every element below it, in one walk from the leaves up: scoring
// every block then costs the page once, however deep its blocks nest.
WebStats webGatherStats(const HtmlNode& root)
{
    WebStats stats;
    // Each element open in the walk and its child looked at next (none once all are).
    std::vector<std::pair<const HtmlNode*, const HtmlNode*>> stack { { &root, root.firstChild() } };
    while (!stack.empty()) {
        const HtmlNode* node = stack.back().first;
        if (const HtmlNode* child = stack.back().second) {
            stack.back().second = child->nextSibling();
            if (child->isElement()) {
                stack.emplace_back(child, child->firstChild());
            }
            continue;
        }
        WebBlockStats own;
        for (const auto& childPtr : node->children()) {
            const HtmlNode& child = *childPtr;
            if (child.isText()) {
                own.text.append(WebTextRun::of(child.text()));
            } else if (child.isElement()) {
                const WebBlockStats& below = stats.at(&child);
                own.text.append(below.text);
                own.paragraphs += below.paragraphs + (child.is(u"p") ? 1 : 0);
                own.linkText += below.linkText + (child.is(u"a") ? below.text.trimmedLength() : 0);
            }
        }
        stats.emplace(node, own);
        stack.pop_back();
    }
    return stats;
}

double webScore(const HtmlNode& element, const WebBlockStats& stats)
{
    const qsizetype length = stats.text.trimmedLength();
    double score = webTagBase(element.name()) + 2.0 * stats.paragraphs;
    score += double(length) / 100.0;
    score += 25.0 * WebArticleExtractor::classWeight(element, true);
    score -= 25.0 * WebArticleExtractor::classWeight(element, false);
    const double density = length == 0 ? 0 : double(stats.linkText) / double(length);
    if (density > 0.5) {
        score *= 0.1;
    } else if (density > 0.3) {
        score *= 0.3;
    }
    return score;
}

std::vector<WebArticleCandidate> webCandidates(HtmlNode& body, const WebStats& stats)
{
    std::vector<WebArticleCandidate> candidates;
    auto consider = [&](HtmlNode& element) {
        if (!webIsCandidateTag(element.name())) {
            return;
        }
        const double score = webScore(element, stats.at(&element));
        if (score > 0) {
            candidates.push_back({ &element, score });
        }
    };
    consider(body);
    body.forEachDescendant([&consider](const HtmlNode& node) {
        if (node.isElement()) {
            consider(const_cast<HtmlNode&>(node));
        }
    });
    return candidates;
}

} // namespace

std::optional<QString> WebArticleExtractor::extractTitle(const HtmlDocument& document)
{
    const HtmlNode& root = document.root();
    for (const char* selector : { "title", "h1" }) {
        if (const HtmlNode* element = querySelector(root, QString::fromLatin1(selector))) {
            // A heading's lines (its <br>s, its blocks) are words apart.
            const QString title
                = element->is(u"h1") ? HtmlMarkdownWriter::oneLineText(*element) : extractText(*element);
            if (!title.isEmpty()) {
                return title;
            }
        }
    }
    if (const HtmlNode* meta = querySelector(root, QStringLiteral("meta[property=\"og:title\"]"))) {
        const QString title = text::trim(meta->attributeOr(u"content"));
        if (!title.isEmpty()) {
            return title;
        }
    }
    return std::nullopt;
}

QString WebArticleExtractor::htmlToMarkdown(HtmlNode* body, const QUrl& base, qsizetype pageBytes, TextWork* work)
{
    if (!body) {
        return {};
    }
    HtmlNode* root = findArticleRoot(*body);
    WebMarkdownWriter writer(base, pageBytes, work);
    writer.walkNode(root ? *root : *body);
    return writer.take();
}

HtmlNode* WebArticleExtractor::findArticleRoot(HtmlNode& body)
{
    for (const char* selector : { "article", "[role=\"main\"]", "main" }) {
        HtmlNode* found = nullptr;
        try {
            found = querySelector(body, QString::fromLatin1(selector));
        } catch (const std::exception&) {
            continue;
        }
        if (found && extractText(*found).size() >= kWebSelectorMinText) {
            return found;
        }
    }
    stripNoise(body);
    const WebStats stats = webGatherStats(body);
    std::vector<WebArticleCandidate> candidates = webCandidates(body, stats);
    if (candidates.empty()) {
        return nullptr;
    }
    // Equal scores keep document order, so the earlier block wins a tie.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const WebArticleCandidate& a, const WebArticleCandidate& b) { return a.score > b.score; });
    WebArticleCandidate best = candidates.front();
    while (best.score >= kWebDescentMinScore) {
        std::optional<WebArticleCandidate> strongest;
        for (HtmlNode* child : best.element->elementChildren()) {
            const double score = webScore(*child, stats.at(child));
            if (score >= best.score * kWebDescentRatio && (!strongest || score > strongest->score)) {
                strongest = WebArticleCandidate { child, score };
            }
        }
        if (!strongest || strongest->score < kWebDescentMinScore) {
            break;
        }
        best = *strongest;
    }
    return stats.at(best.element).text.trimmedLength() >= kWebScoredMinText ? best.element : nullptr;
}

void WebArticleExtractor::stripNoise(HtmlNode& body)
{
    // All in one pass: a page may hold thousands of them side by side.
    HtmlNode::removeAll(querySelectorAll(body, kWebNoiseTags.join(QLatin1Char(','))));
}

std::vector<WebArticleCandidate> WebArticleExtractor::collectCandidates(HtmlNode& body)
{
    return webCandidates(body, webGatherStats(body));
}

double WebArticleExtractor::calcScore(const HtmlNode& element)
{
    return webScore(element, webGatherStats(element).at(&element));
}

int WebArticleExtractor::classWeight(const HtmlNode& element, bool positive)
{
    const QStringList& tokens = positive ? kWebPositiveTokens : kWebNegativeTokens;
    int count = 0;
    for (const char16_t* attribute : { u"class", u"id" }) {
        const std::optional<QString> value = element.attribute(attribute);
        if (!value) {
            continue;
        }
        for (const QString& piece : value->toLower().split(webTokenSeparator())) {
            if (tokens.contains(piece)) {
                ++count;
            }
        }
    }
    return count;
}

double WebArticleExtractor::linkDensity(const HtmlNode& element)
{
    const WebBlockStats stats = webGatherStats(element).at(&element);
    const qsizetype total = stats.text.trimmedLength();
    return total == 0 ? 0 : double(stats.linkText) / double(total);
}

QString WebArticleExtractor::extractText(const HtmlNode& node)
{
    if (node.isText()) {
        return text::trimView(node.text()).toString();
    }
    return text::trim(node.textContent());
}

} // namespace kestrine
