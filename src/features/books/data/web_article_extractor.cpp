#include "features/books/data/web_article_extractor.h"

#include "core/html/html_document.h"
#include "core/html/html_selector.h"
#include "core/html/markdown_writer/html_markdown_writer.h"
#include "core/text/text_util.h"
#include "core/text/text_work.h"
#include "features/books/data/web_markdown_writer.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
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

    // The characters looked at are counted into `work`.
    static WebTextRun of(QStringView text, TextWork& work)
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
        work.step(size_t(std::min(run.length, run.leading + run.trailing + 2)));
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

// Whether the words at `node` are invisible (the page's style hides them there); none when the page
// hides the node with all it holds, there or around it.
std::optional<bool> webInvisibleAt(const HtmlNode& node)
{
    std::optional<bool> visible;
    for (const HtmlNode* around = &node; around; around = around->parent()) {
        if (!around->isElement()) {
            continue;
        }
        if (HtmlMarkdownWriter::isHiddenByPage(*around)) {
            return std::nullopt;
        }
        if (!visible) {
            visible = HtmlMarkdownWriter::wordsVisibility(*around);
        }
    }
    return !visible.value_or(true);
}

// Walks `root` and what a reader may see below it in document order, without recursion, a step of
// `work` for each node: `enter(element, invisible)` as an element opens (false passes over what it
// holds), `text(node, invisible)` at each text, `leave(element)` as an element entered closes. What
// the page hides with all it holds (the hidden attribute, display: none), `root` too, is passed
// over; `invisible`: the page's style hides the words there (visibility), which an element inside
// may show again. Nothing a reader does not see can then make a block the article.
template <class Enter, class Text, class Leave>
void webWalkShown(const HtmlNode& root, TextWork& work, Enter&& enter, Text&& text, Leave&& leave)
{
    const std::optional<bool> rootInvisible = webInvisibleAt(root);
    if (!rootInvisible || !enter(root, *rootInvisible)) {
        return;
    }
    struct Open {
        const HtmlNode* node;
        const HtmlNode* next;
        bool invisible;
    };
    std::vector<Open> open { { &root, root.firstChild(), *rootInvisible } };
    while (!open.empty()) {
        work.step();
        Open& top = open.back();
        const HtmlNode* child = top.next;
        if (!child) {
            const HtmlNode& done = *top.node;
            open.pop_back();
            leave(done);
            continue;
        }
        top.next = child->nextSibling();
        const bool invisible = top.invisible;
        if (child->isText()) {
            text(*child, invisible);
            continue;
        }
        if (!child->isElement() || HtmlMarkdownWriter::isHiddenByPage(*child)) {
            continue;
        }
        const bool childInvisible = !HtmlMarkdownWriter::wordsVisibility(*child).value_or(!invisible);
        if (enter(*child, childInvisible)) {
            open.push_back({ child, child->firstChild(), childInvisible });
        }
    }
}

// What a score needs of an element: the text a reader sees in it, the paragraphs and the link text
// below it.
struct WebBlockStats {
    WebTextRun text;
    int paragraphs = 0;
    qsizetype linkText = 0;
    // The page's style hides its words (a paragraph that shows nothing is none).
    bool invisible = false;
};

using WebStats = std::unordered_map<const HtmlNode*, WebBlockStats>;

// The figures of `root` and of every element below it that a reader may see (the hidden ones have
// none), in one walk: scoring every block then costs the page once, however deep its blocks nest.
// With them, the blocks a reader sees that may be the article, in document order.
struct WebGathered {
    WebStats stats;
    std::vector<HtmlNode*> candidates;

    const WebBlockStats* of(const HtmlNode& element) const
    {
        const auto found = stats.find(&element);
        return found == stats.end() ? nullptr : &found->second;
    }
};

WebGathered webGather(const HtmlNode& root, TextWork& work)
{
    WebGathered gathered;
    // The figures of the elements open in the walk.
    std::vector<WebBlockStats> open;
    webWalkShown(
        root, work,
        [&](const HtmlNode& element, bool invisible) {
            if (!invisible && webIsCandidateTag(element.name())) {
                gathered.candidates.push_back(const_cast<HtmlNode*>(&element));
            }
            open.push_back({ .invisible = invisible });
            return true;
        },
        [&](const HtmlNode& text, bool invisible) {
            if (!invisible) {
                open.back().text.append(WebTextRun::of(text.text(), work));
            }
        },
        [&](const HtmlNode& element) {
            const WebBlockStats done = open.back();
            open.pop_back();
            if (!open.empty()) {
                WebBlockStats& parent = open.back();
                parent.text.append(done.text);
                parent.paragraphs += done.paragraphs + (element.is(u"p") && !done.invisible ? 1 : 0);
                parent.linkText += done.linkText + (element.is(u"a") ? done.text.trimmedLength() : 0);
            }
            gathered.stats.emplace(&element, done);
        });
    return gathered;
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

std::vector<WebArticleCandidate> webCandidates(const WebGathered& gathered)
{
    std::vector<WebArticleCandidate> candidates;
    for (HtmlNode* element : gathered.candidates) {
        const double score = webScore(*element, *gathered.of(*element));
        if (score > 0) {
            candidates.push_back({ element, score });
        }
    }
    return candidates;
}

// The first element below `body` that a reader may see for each selector of the pass (none for one
// that fails), in one walk.
std::array<HtmlNode*, 3> webSelectorMatches(HtmlNode& body, TextWork& work)
{
    std::array<std::optional<HtmlSelector>, 3> selectors;
    const std::array<const char*, 3> texts { "article", "[role=\"main\"]", "main" };
    for (size_t k = 0; k < texts.size(); ++k) {
        try {
            selectors[k] = HtmlSelector::parse(QString::fromLatin1(texts[k]));
        } catch (const std::exception&) {
        }
    }
    std::array<HtmlNode*, 3> found {};
    webWalkShown(
        body, work,
        [&](const HtmlNode& element, bool) {
            for (size_t k = 0; k < selectors.size(); ++k) {
                if (!found[k] && selectors[k] && &element != &body && selectors[k]->matches(element)) {
                    found[k] = const_cast<HtmlNode*>(&element);
                }
            }
            return true;
        },
        [](const HtmlNode&, bool) {}, [](const HtmlNode&) {});
    return found;
}

// The length of the text a reader may see below `element`, trimmed (scripts and styles included).
qsizetype webShownTextLength(const HtmlNode& element, TextWork& work)
{
    WebTextRun run;
    webWalkShown(
        element, work, [](const HtmlNode&, bool) { return true; },
        [&](const HtmlNode& text, bool invisible) {
            if (!invisible) {
                run.append(WebTextRun::of(text.text(), work));
            }
        },
        [](const HtmlNode&) {});
    return run.trimmedLength();
}

void webStripNoise(HtmlNode& body, TextWork& work)
{
    // All in one pass: a page may hold thousands of them side by side.
    std::vector<HtmlNode*> noise;
    const HtmlNode* node = body.firstChild();
    while (node) {
        work.step();
        const bool isNoise = node->isElement() && kWebNoiseTags.contains(node->name(), Qt::CaseInsensitive);
        if (isNoise) {
            noise.push_back(const_cast<HtmlNode*>(node));
        }
        if (!isNoise && node->firstChild()) {
            node = node->firstChild();
            continue;
        }
        while (node != &body && !node->nextSibling()) {
            node = node->parent();
        }
        node = node == &body ? nullptr : node->nextSibling();
    }
    HtmlNode::removeAll(noise);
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
    HtmlNode* root = findArticleRoot(*body, work);
    WebMarkdownWriter writer(base, pageBytes, work);
    writer.walkNode(root ? *root : *body);
    return writer.take();
}

HtmlNode* WebArticleExtractor::findArticleRoot(HtmlNode& body, TextWork* work)
{
    TextWork ownWork;
    TextWork& counted = work ? *work : ownWork;
    for (HtmlNode* found : webSelectorMatches(body, counted)) {
        if (found && webShownTextLength(*found, counted) >= kWebSelectorMinText) {
            return found;
        }
    }
    webStripNoise(body, counted);
    const WebGathered gathered = webGather(body, counted);
    std::vector<WebArticleCandidate> candidates = webCandidates(gathered);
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
            counted.step();
            // What a reader does not see of the block is no part of its article.
            const WebBlockStats* stats = gathered.of(*child);
            if (!stats || stats->invisible) {
                continue;
            }
            const double score = webScore(*child, *stats);
            if (score >= best.score * kWebDescentRatio && (!strongest || score > strongest->score)) {
                strongest = WebArticleCandidate { child, score };
            }
        }
        if (!strongest || strongest->score < kWebDescentMinScore) {
            break;
        }
        best = *strongest;
    }
    return gathered.of(*best.element)->text.trimmedLength() >= kWebScoredMinText ? best.element : nullptr;
}

void WebArticleExtractor::stripNoise(HtmlNode& body)
{
    TextWork work;
    webStripNoise(body, work);
}

std::vector<WebArticleCandidate> WebArticleExtractor::collectCandidates(HtmlNode& body)
{
    TextWork work;
    return webCandidates(webGather(body, work));
}

double WebArticleExtractor::calcScore(const HtmlNode& element)
{
    TextWork work;
    const WebGathered gathered = webGather(element, work);
    const WebBlockStats* stats = gathered.of(element);
    return webScore(element, stats ? *stats : WebBlockStats {});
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
    TextWork work;
    const WebGathered gathered = webGather(element, work);
    const WebBlockStats* stats = gathered.of(element);
    const qsizetype total = stats ? stats->text.trimmedLength() : 0;
    return total == 0 ? 0 : double(stats->linkText) / double(total);
}

QString WebArticleExtractor::extractText(const HtmlNode& node)
{
    if (node.isText()) {
        return text::trimView(node.text()).toString();
    }
    return text::trim(node.textContent());
}

} // namespace kestrine
