#pragma once

#include "features/books/data/epub_archive.h"

#include <QByteArray>

#include <algorithm>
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
    // and std::count widens every byte to a counter of its own). The counts gather in the bytes of
    // one word, summed every 255 words: without the processor's own popcount instruction, which the
    // build does not assume, std::popcount took a tenth of the page's work outside its parse and
    // conversion.
    static qint64 tagsIn(QByteArrayView html)
    {
        constexpr quint64 kOnes = 0x0101010101010101ull;
        constexpr quint64 kLows = 0x7F7F7F7F7F7F7F7Full;
        constexpr quint64 kEvenBytes = 0x00FF00FF00FF00FFull;
        qint64 tags = 0;
        qsizetype at = 0;
        while (at + 8 <= html.size()) {
            // Each byte of `counts` counts the "<" at its place in up to 255 words.
            quint64 counts = 0;
            for (int words = 0; words < 255 && at + 8 <= html.size(); ++words, at += 8) {
                quint64 word;
                std::memcpy(&word, html.data() + at, 8);
                // A byte of `x` is zero where the page's byte is "<"; its high bit is set in `found` then.
                const quint64 x = word ^ (kOnes * '<');
                const quint64 found = ~(((x & kLows) + kLows) | x | kLows);
                counts += found >> 7;
            }
            // The bytes summed in pairs (each pair below 2^16), then the four pairs.
            const quint64 pairs = (counts & kEvenBytes) + ((counts >> 8) & kEvenBytes);
            tags += qint64((pairs * 0x0001000100010001ull) >> 48);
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
