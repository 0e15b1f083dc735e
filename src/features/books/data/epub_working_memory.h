#pragma once

#include "features/books/data/epub_archive.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    // A page's bytes and what decoding makes of them, alive side by side: its text (two bytes a
    // character, at most a character a byte) and that text as UTF-8 (at most three bytes a
    // character).
    static constexpr qint64 kDecodeCostPerByte = 6;

    static qint64 decodeCost(qint64 bytes) { return kDecodeCostPerByte * bytes; }

    static qint64 pageCost(QByteArrayView html)
    {
        return kPageCostPerByte * html.size() + kPageCostPerTag * tagsIn(html);
    }
    // How many "<" the page holds. With SSE2 sixteen bytes are compared at once, each lane's
    // matches counted in a byte of its own (subtracting the comparison's -1) and the bytes summed
    // every 255 blocks; otherwise eight bytes at a time, the counts gathered in the bytes of one
    // word. Qt's count reads a byte at a time, std::count widens every byte to a counter of its
    // own, and std::popcount without the processor's own instruction (the build does not assume
    // it) took a tenth of the page's work outside its parse and conversion.
    static qint64 tagsIn(QByteArrayView html)
    {
        qint64 tags = 0;
        qsizetype at = 0;
#ifdef __SSE2__
        const __m128i open = _mm_set1_epi8('<');
        while (at + 16 <= html.size()) {
            __m128i counts = _mm_setzero_si128();
            for (int blocks = 0; blocks < 255 && at + 16 <= html.size(); ++blocks, at += 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(html.data() + at));
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, open));
            }
            // The sixteen counts summed in two halves.
            const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
            tags += qint64(_mm_cvtsi128_si32(sums)) + qint64(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        }
#else
        constexpr quint64 kOnes = 0x0101010101010101ull;
        constexpr quint64 kLows = 0x7F7F7F7F7F7F7F7Full;
        constexpr quint64 kEvenBytes = 0x00FF00FF00FF00FFull;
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
#endif
        return tags + qint64(std::count(html.begin() + at, html.end(), '<'));
    }
    // The longest package text an import can afford.
    static qint64 textCap(const EpubLimits& limits)
    {
        return limits.workingBytes / kTextCostPerByte;
    }
    // The most characters of markdown one page may write: a quarter of the working memory in
    // UTF-16, the chapter's UTF-8 beside it. Below it every page is also held to the writer's own
    // bound (HtmlMarkdownWriter::outputBound), which grows with the page's bytes.
    static qint64 markdownCap(const EpubLimits& limits)
    {
        return limits.workingBytes / 8;
    }
};

} // namespace kestrine
