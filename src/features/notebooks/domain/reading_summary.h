#pragma once

#include <QString>

namespace kestrine {

// One document of a notebook as its reading list shows it.
struct ReadingSummary {
    QString id;
    QString title;
    // The content's length as the database counts characters.
    qint64 contentLength = 0;
    // The owner's stored offset (UTF-16 units), 0 when never read.
    qint64 readingOffset = 0;
    // Live annotations of the document's owner.
    qint64 annotationCount = 0;

    // The share read, 0..1: the offset over the length, clamped; 0 for an empty text.
    double readShare() const
    {
        if (contentLength <= 0) {
            return 0;
        }
        const double share = double(readingOffset) / double(contentLength);
        return share < 0 ? 0 : (share > 1 ? 1 : share);
    }

    bool operator==(const ReadingSummary&) const = default;
};

} // namespace kestrine
