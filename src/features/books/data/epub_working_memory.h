#pragma once

#include "features/books/data/epub_archive.h"

#include <QByteArray>

#include <algorithm>
#include <bit>
#include <cstring>

namespace kestrine {

// What the texts of an import cost of EpubLimits::workingBytes. Measured on the parse into our own
// tree and the conversion to markdown: a page takes about 7 bytes for each of its bytes (the bytes,
// their text form, the text nodes and the markdown made of them) and 300 to 600 bytes for each tag
// (an element and the text beside it), so the estimate below stays above what a page really takes,
// be it prose or nothing but tags. The package texts (container, OPF, table of contents) are
// searched whole and what is taken from them is kept for the whole import.
class EpubWorkingMemory final {
public:
    EpubWorkingMemory() = delete;

    static constexpr qint64 kPageCostPerByte = 8;
    static constexpr qint64 kPageCostPerTag = 640;
    static constexpr qint64 kTextCostPerByte = 16;

    static qint64 pageCost(const QByteArray& html)
    {
        return kPageCostPerByte * html.size() + kPageCostPerTag * tagsIn(html);
    }
    // How many "<" the page holds, counted eight bytes at a time (Qt's count reads a byte at a time,
    // and std::count widens every byte to a counter of its own).
    static qint64 tagsIn(QByteArrayView html)
    {
        constexpr quint64 kOnes = 0x0101010101010101ull;
        constexpr quint64 kLows = 0x7F7F7F7F7F7F7F7Full;
        qint64 tags = 0;
        qsizetype at = 0;
        for (; at + 8 <= html.size(); at += 8) {
            quint64 word;
            std::memcpy(&word, html.data() + at, 8);
            // A byte of `x` is zero where the page's byte is "<"; its high bit is set in `found` then.
            const quint64 x = word ^ (kOnes * '<');
            const quint64 found = ~(((x & kLows) + kLows) | x | kLows);
            tags += std::popcount(found);
        }
        return tags + qint64(std::count(html.begin() + at, html.end(), '<'));
    }
    // The longest package text an import can afford.
    static qint64 textCap(const EpubLimits& limits) { return limits.workingBytes / kTextCostPerByte; }
    // The most characters of markdown one page may write: a quarter of the working memory in
    // UTF-16, the chapter's UTF-8 beside it. Below it every page is also held to the writer's own
    // bound (HtmlMarkdownWriter::outputBound), which grows with the page's bytes.
    static qint64 markdownCap(const EpubLimits& limits) { return limits.workingBytes / 8; }
};

} // namespace kestrine
