// md4c finds a bare web address ("www.example.com", "https://example.com/a") by looking, for each
// one, over every mark of its paragraph after it that is not settled yet, the later addresses among
// them: a paragraph of n addresses costs n² (a quarter of a megabyte of them took half a second, a
// megabyte eight). A paragraph keeps its first kMarkdownBareAddressesPerBlock addresses as md4c reads
// them; each later one reaches md4c with the dot of its "www." or the colon of its "://" escaped, a
// mark md4c reads as the character itself, so it shows as the text it is, and md4c's work stays
// linear. Where a piece of text stands is found by a first md4c pass without bare addresses, so code
// spans and code blocks are never touched; the pass runs only for a text that holds more addresses
// than one paragraph keeps.
#include "shared/markdown/markdown_renderer.h"

#include <md4c.h>

#include <vector>

namespace kestrine {

namespace {

class MarkdownAddressPass final {
public:
    explicit MarkdownAddressPass(const QByteArray& utf8)
        : _utf8(utf8)
    {
    }

    // Where the escapes go, ascending.
    std::vector<qsizetype> escapes() { return std::move(_escapes); }

    void block() { _found = 0; }

    void text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size)
    {
        const char* base = _utf8.constData();
        if (type != MD_TEXT_NORMAL || text < base || text + size > base + _utf8.size()) {
            return;
        }
        const QByteArrayView piece(text, qsizetype(size));
        const qsizetype start = text - base;
        for (qsizetype i = 0; i + 3 <= piece.size(); ++i) {
            qsizetype mark = -1;
            if (piece[i] == '.' && i >= 3 && piece.sliced(i - 3, 3) == "www") {
                mark = i;
            } else if (piece[i] == ':' && piece.sliced(i + 1, 2) == "//") {
                mark = i;
            }
            if (mark < 0) {
                continue;
            }
            if (++_found > kMarkdownBareAddressesPerBlock) {
                _escapes.push_back(start + mark);
            }
        }
    }

private:
    const QByteArray& _utf8;
    std::vector<qsizetype> _escapes;
    int _found = 0;
};

MarkdownAddressPass& markdownAddressPassOf(void* userdata)
{
    return *static_cast<MarkdownAddressPass*>(userdata);
}

// Every place a bare address may begin, whatever stands around it: more than a paragraph keeps
// makes the pass worth its work.
qsizetype markdownAddressCandidates(const QByteArray& utf8)
{
    return utf8.count("www.") + utf8.count("://");
}

} // namespace

QByteArray markdownBoundBareAddresses(QByteArray utf8, unsigned flags)
{
    constexpr unsigned kBare = MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_PERMISSIVEWWWAUTOLINKS;
    if (!(flags & kBare) || markdownAddressCandidates(utf8) <= kMarkdownBareAddressesPerBlock) {
        return utf8;
    }
    const MD_PARSER parser {
        .abi_version = 0,
        // Math off too: a formula's text is looked at as text, and a dollar md4c would pair differs
        // from the one the math guard keeps.
        .flags = flags & ~(kBare | unsigned(MD_FLAG_LATEXMATHSPANS)),
        .enter_block =
            [](MD_BLOCKTYPE, void*, void* userdata) {
                markdownAddressPassOf(userdata).block();
                return 0;
            },
        .leave_block =
            [](MD_BLOCKTYPE, void*, void* userdata) {
                markdownAddressPassOf(userdata).block();
                return 0;
            },
        .enter_span = [](MD_SPANTYPE, void*, void*) { return 0; },
        .leave_span = [](MD_SPANTYPE, void*, void*) { return 0; },
        .text =
            [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
                markdownAddressPassOf(userdata).text(type, text, size);
                return 0;
            },
        .debug_log = nullptr,
        .syntax = nullptr,
    };
    MarkdownAddressPass pass(utf8);
    md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &pass);
    const std::vector<qsizetype> escapes = pass.escapes();
    if (escapes.empty()) {
        return utf8;
    }
    QByteArray input;
    input.reserve(utf8.size() + qsizetype(escapes.size()));
    qsizetype from = 0;
    for (const qsizetype at : escapes) {
        input.append(utf8.constData() + from, at - from).append('\\');
        from = at;
    }
    input.append(utf8.constData() + from, utf8.size() - from);
    return input;
}

} // namespace kestrine
