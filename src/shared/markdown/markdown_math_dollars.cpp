// Which single dollar signs make inline math. md4c pairs any two of them, so "$5 and $10" would be a
// formula; the usual TeX-in-markdown guards decide instead: an opening "$" is not followed by
// whitespace, a closing "$" is not preceded by whitespace nor followed by a digit, and an opening
// "$" pairs with the first closing one after it in the same run of text. Every other single "$"
// reaches md4c escaped ("\$", a literal dollar sign), so md4c pairs exactly the chosen ones. Runs of
// two ("$$…$$") are md4c's own and stay as they are.
//
// Where a "$" stands is found by a first md4c pass without math: its text pieces point into the
// UTF-8 bytes, so code spans, code blocks and escaped dollars are never touched. md4c's math pass
// also looks at the dollars it never shows as text (a link's address or title, the label of a full
// reference, a reference definition) and pairs them with the text's: those come escaped too, which
// their meaning keeps, except in a label, which must stay as its uses and its definition write it:
// a label's dollars are paired among themselves alike wherever the label stands. A bare web address
// cannot hold an escape (it would end there), so one that holds a dollar reaches md4c as the link it
// is, written out with every mark escaped.
#include "shared/markdown/markdown_renderer.h"

#include <md4c.h>

#include <algorithm>
#include <vector>

namespace kestrine {

namespace {

// How far a label reaches: CommonMark's bound on a link label.
constexpr qsizetype kMarkdownLabelMaxBytes = 999;

bool markdownDollarBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool markdownAsciiPunctuation(char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Whether md4c steps over the byte at `at` when it looks for marks: the byte right after the
// "http://", "https://" or "ftp://" that may begin a bare address (the scheme written as is, at the
// start of a line or after white space or one of "*_~(["). A "$" there is neither an opener nor a
// closer, and a backslash there stays as text, so such a dollar needs no escape and cannot have one.
// `lineStart`: where the line of the text piece holding `at` starts, -1 when the piece starts
// within a line.
bool markdownSteppedOverByMd4c(const QByteArray& utf8, qsizetype at, qsizetype lineStart)
{
    for (const QByteArrayView scheme :
        { QByteArrayView("http://"), QByteArrayView("https://"), QByteArrayView("ftp://") }) {
        const qsizetype from = at - scheme.size();
        if (from < 0 || QByteArrayView(utf8).sliced(from, scheme.size()) != scheme) {
            continue;
        }
        if (from == lineStart || from == 0) {
            return true;
        }
        const char before = utf8[from - 1];
        return QByteArrayView(" \t\v\f\r\n*_~([").contains(before);
    }
    return false;
}

// Whether the byte at `at` stands after an odd number of backslashes.
bool markdownEscapedAt(const QByteArray& utf8, qsizetype at)
{
    qsizetype slashes = 0;
    while (at - slashes > 0 && utf8[at - slashes - 1] == '\\') {
        ++slashes;
    }
    return slashes % 2 == 1;
}

struct MarkdownDollar {
    qsizetype offset = 0;
    bool canOpen = false;
    bool canClose = false;
};

// A change to the text md4c reads: `removed` bytes at `at` give way to `inserted`.
struct MarkdownSourceEdit {
    qsizetype at = 0;
    qsizetype removed = 0;
    QByteArray inserted;
};

// One run of text in which dollars pair: a leaf block, or a link's label.
struct MarkdownDollarRun {
    std::vector<MarkdownDollar> dollars;
    bool link = false;
    // The link stands in another link's label: md4c finds bare addresses there too.
    bool nested = false;
    // The address is a copy: md4c builds one that holds an escape or an entity in a buffer it frees
    // as soon as the span's callback returns.
    QByteArray href;
    // The label's own text, and where it stands while it is one piece of the text as written.
    QByteArray label;
    qsizetype labelStart = -1;
    qsizetype labelEnd = -1;
    bool labelWhole = true;
};

class MarkdownDollarPass final {
public:
    explicit MarkdownDollarPass(const QByteArray& utf8)
        : _utf8(utf8)
    {
        _runs.emplace_back();
        for (qsizetype at = _utf8.indexOf('$'); at >= 0; at = _utf8.indexOf('$', at + 1)) {
            _dollars.push_back(at);
        }
        _shown.assign(_dollars.size(), false);
    }

    // The changes md4c's text needs, in order.
    std::vector<MarkdownSourceEdit> edits()
    {
        flush(_runs.back());
        escapeUnshownDollars();
        std::sort(_edits.begin(), _edits.end(),
            [](const MarkdownSourceEdit& a, const MarkdownSourceEdit& b) { return a.at < b.at; });
        return std::move(_edits);
    }

    void enterBlock(MD_BLOCKTYPE type)
    {
        flush(_runs.back());
        _inCode += type == MD_BLOCK_CODE ? 1 : 0;
        _lineStart = true;
    }

    void leaveBlock(MD_BLOCKTYPE type)
    {
        flush(_runs.back());
        _inCode -= type == MD_BLOCK_CODE ? 1 : 0;
        _lineStart = true;
    }

    void enterSpan(MD_SPANTYPE type, const void* detail)
    {
        _lineStart = false;
        if (type != MD_SPAN_A && type != MD_SPAN_IMG) {
            return;
        }
        MarkdownDollarRun run;
        if (type == MD_SPAN_A) {
            const auto* link = static_cast<const MD_SPAN_A_DETAIL*>(detail);
            run.link = true;
            run.nested
                = std::any_of(_runs.begin(), _runs.end(), [](const MarkdownDollarRun& open) { return open.link; });
            run.href = QByteArray(link->href.text, qsizetype(link->href.size));
        }
        _runs.push_back(std::move(run));
    }

    void leaveSpan(MD_SPANTYPE type)
    {
        _lineStart = false;
        if ((type != MD_SPAN_A && type != MD_SPAN_IMG) || _runs.size() < 2) {
            return;
        }
        MarkdownDollarRun& run = _runs.back();
        switch (autolinkOf(run)) {
        case Autolink::None:
            flush(run);
            break;
        case Autolink::Bare:
            // In another link's label its dollars pair with none outside that label.
            if (!run.nested && run.label.contains('$')) {
                writeOut(run);
            }
            break;
        case Autolink::Angled:
        case Autolink::ReferenceLabel:
            // md4c reads "<…>" before it looks for math: its dollars are the address's. A reference's
            // label must stay as its definition writes it.
            break;
        }
        _runs.pop_back();
    }

    void text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size)
    {
        const bool lineStart = _lineStart;
        _lineStart = type == MD_TEXT_SOFTBR || type == MD_TEXT_BR;
        const char* base = _utf8.constData();
        if (text < base || text + size > base + _utf8.size()) {
            return; // md4c's own strings (line breaks and the like)
        }
        const qsizetype start = text - base;
        const qsizetype end = start + qsizetype(size);
        markShown(start, end);
        MarkdownDollarRun& run = _runs.back();
        if (run.link) {
            run.labelWhole = run.labelWhole && type == MD_TEXT_NORMAL && (run.labelEnd < 0 || run.labelEnd == start);
            run.labelStart = run.labelStart < 0 ? start : run.labelStart;
            run.labelEnd = end;
            run.label.append(text, qsizetype(size));
        }
        if (type == MD_TEXT_NORMAL && _inCode == 0) {
            collect(run.dollars, start, end, lineStart ? start : -1);
        }
        _emittedEnd = end;
    }

private:
    enum class Autolink { None, Bare, Angled, ReferenceLabel };

    // Whether a link is an address md4c found in the text: its label is the address as written
    // (md4c puts "http://" before a "www." one and "mailto:" before a mail address).
    Autolink autolinkOf(const MarkdownDollarRun& run) const
    {
        if (!run.link || !run.labelWhole || run.label.isEmpty()) {
            return Autolink::None;
        }
        const QByteArray& label = run.label;
        const bool prefixed = run.href == "http://" + label;
        if (run.href != label && run.href != "mailto:" + label && !prefixed) {
            return Autolink::None;
        }
        const qsizetype size = _utf8.size();
        const char before = run.labelStart > 0 ? _utf8[run.labelStart - 1] : '\n';
        const char after = run.labelEnd < size ? _utf8[run.labelEnd] : '\n';
        if (before == '<' && after == '>' && !prefixed) {
            return Autolink::Angled;
        }
        if (!label.startsWith("www.") && !label.contains("://") && !label.contains('@')) {
            return Autolink::None;
        }
        if (!run.nested && before == '[' && after == ']') {
            // The whole label of an explicit link: its own text, when md4c found no address in it.
            const char next = run.labelEnd + 1 < size ? _utf8[run.labelEnd + 1] : '\n';
            if (next == '(') {
                return Autolink::None;
            }
            if (next == '[') {
                return Autolink::ReferenceLabel;
            }
        }
        return Autolink::Bare;
    }

    // A bare address with a dollar, written as the explicit link it is: its label and address with
    // every mark escaped, so md4c finds neither another address nor math in them.
    void writeOut(MarkdownDollarRun& run)
    {
        QByteArray link;
        link.reserve(2 * (run.label.size() + run.href.size()) + 6);
        link.append('[');
        for (const char c : std::as_const(run.label)) {
            if (markdownAsciiPunctuation(c)) {
                link.append('\\');
            }
            link.append(c);
        }
        link.append("](<");
        for (const char c : std::as_const(run.href)) {
            if (c == '\\' || c == '<' || c == '>' || c == '$' || c == '&') {
                link.append('\\');
            }
            link.append(c);
        }
        link.append(">)");
        _edits.push_back({ .at = run.labelStart, .removed = run.labelEnd - run.labelStart, .inserted = link });
        run.dollars.clear();
    }

    void markShown(qsizetype start, qsizetype end)
    {
        for (auto it = std::lower_bound(_dollars.begin(), _dollars.end(), start); it != _dollars.end() && *it < end;
             ++it) {
            _shown[size_t(it - _dollars.begin())] = true;
        }
    }

    // `lineStart`: where the piece's line starts when the piece starts it, else -1.
    void collect(std::vector<MarkdownDollar>& dollars, qsizetype start, qsizetype end, qsizetype lineStart)
    {
        const qsizetype size = _utf8.size();
        for (qsizetype i = std::max(start, _seenEnd); i < end; ++i) {
            if (_utf8[i] != '$') {
                continue;
            }
            qsizetype runEnd = i + 1;
            while (runEnd < size && _utf8[runEnd] == '$') {
                ++runEnd;
            }
            _seenEnd = runEnd;
            // "\$" arrives as its own piece of text, and the backslash never does.
            const bool escape = i == start && i > 0 && _utf8[i - 1] == '\\' && _emittedEnd != i;
            // md4c's run starts after a dollar it steps over.
            const qsizetype first = markdownSteppedOverByMd4c(_utf8, i, lineStart) ? i + 1 : i;
            if (!escape && runEnd - first == 1) {
                dollars.push_back(dollarAt(first, runEnd));
            }
            i = runEnd - 1;
        }
    }

    MarkdownDollar dollarAt(qsizetype at, qsizetype runEnd) const
    {
        const char before = at > 0 ? _utf8[at - 1] : ' ';
        const char after = runEnd < _utf8.size() ? _utf8[runEnd] : ' ';
        return { .offset = at,
            .canOpen = !markdownDollarBlank(after),
            .canClose = !markdownDollarBlank(before) && !(after >= '0' && after <= '9') };
    }

    // Pairs the run's dollars: an opener with the first closer after it; the rest are escaped.
    void flush(MarkdownDollarRun& run) { pair(run.dollars); }

    void pair(std::vector<MarkdownDollar>& dollars)
    {
        // For each dollar, the first one at or after it that can close (size(): none).
        std::vector<size_t> nextClose(dollars.size() + 1, dollars.size());
        for (size_t i = dollars.size(); i-- > 0;) {
            nextClose[i] = dollars[i].canClose ? i : nextClose[i + 1];
        }
        size_t i = 0;
        while (i < dollars.size()) {
            const size_t close = dollars[i].canOpen ? nextClose[i + 1] : dollars.size();
            if (close == dollars.size()) {
                escape(dollars[i].offset);
                ++i;
                continue;
            }
            for (size_t inner = i + 1; inner < close; ++inner) {
                escape(dollars[inner].offset);
            }
            i = close + 1;
        }
        dollars.clear();
    }

    void escape(qsizetype at) { _edits.push_back({ .at = at, .removed = 0, .inserted = QByteArrayLiteral("\\") }); }

    // The dollars md4c never showed as text: escaped, or paired within their label.
    void escapeUnshownDollars()
    {
        for (size_t i = 0; i < _dollars.size(); ++i) {
            const qsizetype at = _dollars[i];
            if (_shown[i] || markdownEscapedAt(_utf8, at)) {
                continue;
            }
            if (const auto [start, end] = labelAround(at); start >= 0) {
                std::vector<MarkdownDollar> dollars = labelDollars(start, end);
                pair(dollars);
                while (i + 1 < _dollars.size() && _dollars[i + 1] < end) {
                    ++i;
                }
                continue;
            }
            escape(at);
        }
    }

    // The label of a reference definition ("[label]: …") or of a full reference ("[text][label]")
    // around `at`: the bytes between its brackets, or -1 when `at` stands in none.
    std::pair<qsizetype, qsizetype> labelAround(qsizetype at) const
    {
        const qsizetype size = _utf8.size();
        qsizetype start = at;
        while (start > 0 && at - start < kMarkdownLabelMaxBytes) {
            const char c = _utf8[start - 1];
            if ((c == '[' || c == ']') && !markdownEscapedAt(_utf8, start - 1)) {
                break;
            }
            --start;
        }
        qsizetype end = at + 1;
        while (end < size && end - start < kMarkdownLabelMaxBytes) {
            const char c = _utf8[end];
            if ((c == '[' || c == ']') && !markdownEscapedAt(_utf8, end)) {
                break;
            }
            ++end;
        }
        if (start == 0 || _utf8[start - 1] != '[' || end >= size || _utf8[end] != ']') {
            return { -1, -1 };
        }
        const bool definition = end + 1 < size && _utf8[end + 1] == ':';
        const bool reference = start >= 2 && _utf8[start - 2] == ']';
        return definition || reference ? std::pair(start, end) : std::pair(qsizetype(-1), qsizetype(-1));
    }

    // A label's single dollars as its uses show them: not escaped, not in a code span.
    std::vector<MarkdownDollar> labelDollars(qsizetype start, qsizetype end) const
    {
        std::vector<MarkdownDollar> dollars;
        for (qsizetype i = start; i < end; ++i) {
            const char c = _utf8[i];
            if (c == '`') {
                qsizetype ticks = i;
                while (ticks < end && _utf8[ticks] == '`') {
                    ++ticks;
                }
                const QByteArray fence = _utf8.mid(i, ticks - i);
                const qsizetype closing = _utf8.indexOf(fence, ticks);
                i = closing >= 0 && closing + fence.size() <= end ? closing + fence.size() - 1 : ticks - 1;
                continue;
            }
            if (c != '$' || markdownEscapedAt(_utf8, i)) {
                continue;
            }
            qsizetype runEnd = i + 1;
            while (runEnd < end && _utf8[runEnd] == '$') {
                ++runEnd;
            }
            if (runEnd - i == 1) {
                dollars.push_back(dollarAt(i, runEnd));
            }
            i = runEnd - 1;
        }
        return dollars;
    }

    const QByteArray& _utf8;
    std::vector<MarkdownDollarRun> _runs;
    std::vector<MarkdownSourceEdit> _edits;
    // Every "$" of the text, and whether md4c showed it in a piece of text.
    std::vector<qsizetype> _dollars;
    std::vector<bool> _shown;
    int _inCode = 0;
    // The next piece of text starts a line: after a block's start or end, or a line break.
    bool _lineStart = true;
    // Where the last piece of text md4c gave ended, and how far dollars have been looked at.
    qsizetype _emittedEnd = -1;
    qsizetype _seenEnd = 0;
};

MarkdownDollarPass& markdownDollarPassOf(void* userdata)
{
    return *static_cast<MarkdownDollarPass*>(userdata);
}

} // namespace

QByteArray markdownParserInput(const QString& markdown, const MarkdownOptions& options)
{
    return markdownParserInput(markdown, markdownParserFlags(options));
}

QByteArray markdownParserInput(const QString& markdown, unsigned flags)
{
    QByteArray utf8 = markdownBoundBareAddresses(markdown.toUtf8(), flags);
    if (!(flags & MD_FLAG_LATEXMATHSPANS) || !utf8.contains('$')) {
        return utf8;
    }
    const MD_PARSER parser {
        .abi_version = 0,
        .flags = flags & ~unsigned(MD_FLAG_LATEXMATHSPANS),
        .enter_block =
            [](MD_BLOCKTYPE type, void*, void* userdata) {
                markdownDollarPassOf(userdata).enterBlock(type);
                return 0;
            },
        .leave_block =
            [](MD_BLOCKTYPE type, void*, void* userdata) {
                markdownDollarPassOf(userdata).leaveBlock(type);
                return 0;
            },
        .enter_span =
            [](MD_SPANTYPE type, void* detail, void* userdata) {
                markdownDollarPassOf(userdata).enterSpan(type, detail);
                return 0;
            },
        .leave_span =
            [](MD_SPANTYPE type, void*, void* userdata) {
                markdownDollarPassOf(userdata).leaveSpan(type);
                return 0;
            },
        .text =
            [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
                markdownDollarPassOf(userdata).text(type, text, size);
                return 0;
            },
        .debug_log = nullptr,
        .syntax = nullptr,
    };
    MarkdownDollarPass pass(utf8);
    md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &pass);
    const std::vector<MarkdownSourceEdit> edits = pass.edits();
    if (edits.empty()) {
        return utf8;
    }
    qsizetype grown = 0;
    for (const MarkdownSourceEdit& edit : edits) {
        grown += edit.inserted.size() - edit.removed;
    }
    QByteArray input;
    input.reserve(utf8.size() + grown);
    qsizetype from = 0;
    for (const MarkdownSourceEdit& edit : edits) {
        input.append(utf8.constData() + from, edit.at - from).append(edit.inserted);
        from = edit.at + edit.removed;
    }
    input.append(utf8.constData() + from, utf8.size() - from);
    return input;
}

} // namespace kestrine
