/*
 * Finds where a stored quote now stands, trying its recorded offset before a search that accepts
 * only a unique match.
 */
#include "features/reader/domain/quote_location.h"

#include <QStringView>

namespace kestrine {

QuoteLocation locateQuote(const QString& text, std::optional<qint64> offset, const std::optional<QString>& quote)
{
    if (!offset || !quote || quote->isEmpty()) {
        return {};
    }
    const qint64 at = *offset;
    const qint64 length = quote->size();
    // The bound keeps sliced() in range: a 4-unit quote in 10 units may start at 6 at most.
    if (at >= 0 && at <= text.size() - length && QStringView(text).sliced(at, length) == *quote) {
        return { QuoteLocation::Kind::found, at };
    }
    const qsizetype first = text.indexOf(*quote);
    if (first >= 0 && text.indexOf(*quote, first + 1) < 0) {
        return { QuoteLocation::Kind::found, first };
    }
    return { QuoteLocation::Kind::lost, 0 };
}

} // namespace kestrine
