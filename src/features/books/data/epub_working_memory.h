#pragma once

#include "features/books/data/epub_archive.h"

#include <QByteArray>

#include <algorithm>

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
        // Counted here, where the compiler makes it a vector loop: Qt's count reads a byte at a time.
        return kPageCostPerByte * html.size() + kPageCostPerTag * qint64(std::count(html.begin(), html.end(), '<'));
    }
    // The longest package text an import can afford.
    static qint64 textCap(const EpubLimits& limits) { return limits.workingBytes / kTextCostPerByte; }
};

} // namespace kestrine
