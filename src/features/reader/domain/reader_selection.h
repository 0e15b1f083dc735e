#pragma once

#include <QtGlobal>

#include <algorithm>

namespace kestrine {

// The learner's selection in a reader text, as offsets into that text (UTF-16 code units): where
// it was started (base) and where it ends now (extent), and the two in order. An empty selection
// has all four at -1; a collapsed one (a caret) has start equal to end.
struct ReaderSelection {
    qint64 base = -1;
    qint64 extent = -1;
    qint64 start = -1;
    qint64 end = -1;

    static ReaderSelection none() { return {}; }
    static ReaderSelection of(qint64 base, qint64 extent)
    {
        return { base, extent, std::min(base, extent), std::max(base, extent) };
    }

    // Both ends inside the text's range of offsets (a caret included).
    bool isPlaced() const { return start >= 0 && end >= 0; }
    // Placed and not collapsed.
    bool isRange() const { return isPlaced() && start != end; }
    // A range that still lies within a text of `length` code units: the selections actions cut.
    bool isUsable(qint64 length) const { return isRange() && end <= length; }
    // The same selection in a text that starts `by` units later.
    ReaderSelection shifted(qint64 by) const { return isPlaced() ? of(base + by, extent + by) : *this; }

    bool operator==(const ReaderSelection&) const = default;
};

} // namespace kestrine
