// Which single dollar signs make inline math. md4c pairs any two of them, so "$5 and $10" would be a
// formula; the usual TeX-in-markdown guards decide instead: an opening "$" is not followed by
// whitespace, a closing "$" is not preceded by whitespace nor followed by a digit, and an opening
// "$" pairs with the first closing one after it in the same run of text. Every other single "$"
// reaches md4c escaped ("\$", a literal dollar sign), so md4c pairs exactly the chosen ones. Runs of
// two ("$$…$$") are md4c's own and stay as they are.
//
// Where a "$" stands is found by a first md4c pass without math: its text pieces point into the
// UTF-8 bytes, so code spans, code blocks, link targets and escaped dollars are never touched.
#include "shared/markdown/markdown_renderer.h"

#include <md4c.h>

#include <algorithm>
#include <vector>

namespace kestrine {

namespace {

bool markdownDollarBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

struct MarkdownDollar {
    qsizetype offset = 0;
    bool canOpen = false;
    bool canClose = false;
};

// One run of text in which dollars pair: a leaf block, or a link's label.
struct MarkdownDollarRun {
    std::vector<MarkdownDollar> dollars;
    // A link whose label is its own address (an autolink): its dollars are part of the address. The
    // address is a copy: md4c builds one that holds an escape or an entity in a buffer it frees as
    // soon as the span's callback returns.
    bool link = false;
    QByteArray href;
    QByteArray label;
};

class MarkdownDollarPass final {
public:
    explicit MarkdownDollarPass(const QByteArray& utf8)
        : _utf8(utf8)
    {
        _runs.emplace_back();
    }

    // Offsets of the dollars md4c must read escaped, in order.
    std::vector<qsizetype> escaped()
    {
        flush(_runs.back());
        std::sort(_escaped.begin(), _escaped.end());
        return std::move(_escaped);
    }

    void enterBlock(MD_BLOCKTYPE type)
    {
        flush(_runs.back());
        _inCode += type == MD_BLOCK_CODE ? 1 : 0;
    }

    void leaveBlock(MD_BLOCKTYPE type)
    {
        flush(_runs.back());
        _inCode -= type == MD_BLOCK_CODE ? 1 : 0;
    }

    void enterSpan(MD_SPANTYPE type, const void* detail)
    {
        if (type != MD_SPAN_A && type != MD_SPAN_IMG) {
            return;
        }
        MarkdownDollarRun run;
        if (type == MD_SPAN_A) {
            const auto* link = static_cast<const MD_SPAN_A_DETAIL*>(detail);
            run.link = true;
            run.href = QByteArray(link->href.text, qsizetype(link->href.size));
        }
        _runs.push_back(std::move(run));
    }

    void leaveSpan(MD_SPANTYPE type)
    {
        if ((type != MD_SPAN_A && type != MD_SPAN_IMG) || _runs.size() < 2) {
            return;
        }
        MarkdownDollarRun& run = _runs.back();
        if (run.label.isEmpty() || !run.href.endsWith(run.label)) {
            flush(run);
        }
        _runs.pop_back();
    }

    void text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size)
    {
        const char* base = _utf8.constData();
        if (text < base || text + size > base + _utf8.size()) {
            return; // md4c's own strings (line breaks and the like)
        }
        const qsizetype start = text - base;
        const qsizetype end = start + qsizetype(size);
        MarkdownDollarRun& run = _runs.back();
        if (run.link) {
            run.label.append(text, qsizetype(size));
        }
        if (type == MD_TEXT_NORMAL && _inCode == 0) {
            collect(run, start, end);
        }
        _emittedEnd = end;
    }

private:
    void collect(MarkdownDollarRun& run, qsizetype start, qsizetype end)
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
            if (!escape && runEnd - i == 1) {
                const char before = i > 0 ? _utf8[i - 1] : ' ';
                const char after = runEnd < size ? _utf8[runEnd] : ' ';
                run.dollars.push_back({ .offset = i,
                    .canOpen = !markdownDollarBlank(after),
                    .canClose = !markdownDollarBlank(before) && !(after >= '0' && after <= '9') });
            }
            i = runEnd - 1;
        }
    }

    // Pairs the run's dollars: an opener with the first closer after it; the rest are escaped.
    void flush(MarkdownDollarRun& run)
    {
        std::vector<MarkdownDollar>& dollars = run.dollars;
        // For each dollar, the first one at or after it that can close (size(): none).
        std::vector<size_t> nextClose(dollars.size() + 1, dollars.size());
        for (size_t i = dollars.size(); i-- > 0;) {
            nextClose[i] = dollars[i].canClose ? i : nextClose[i + 1];
        }
        size_t i = 0;
        while (i < dollars.size()) {
            const size_t close = dollars[i].canOpen ? nextClose[i + 1] : dollars.size();
            if (close == dollars.size()) {
                _escaped.push_back(dollars[i].offset);
                ++i;
                continue;
            }
            for (size_t inner = i + 1; inner < close; ++inner) {
                _escaped.push_back(dollars[inner].offset);
            }
            i = close + 1;
        }
        dollars.clear();
    }

    const QByteArray& _utf8;
    std::vector<MarkdownDollarRun> _runs;
    std::vector<qsizetype> _escaped;
    int _inCode = 0;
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
    QByteArray utf8 = markdown.toUtf8();
    if (!options.math || !utf8.contains('$')) {
        return utf8;
    }
    const MD_PARSER parser {
        .abi_version = 0,
        .flags = markdownParserFlags(options) & ~unsigned(MD_FLAG_LATEXMATHSPANS),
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
    const std::vector<qsizetype> escaped = pass.escaped();
    if (escaped.empty()) {
        return utf8;
    }
    QByteArray input;
    input.reserve(utf8.size() + qsizetype(escaped.size()));
    qsizetype from = 0;
    for (const qsizetype at : escaped) {
        input.append(utf8.constData() + from, at - from).append('\\');
        from = at;
    }
    input.append(utf8.constData() + from, utf8.size() - from);
    return input;
}

} // namespace kestrine
