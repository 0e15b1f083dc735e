#pragma once

#include <QString>

#include <optional>

namespace kestrine {

// Where a study card's quote opens the reader.
struct QuoteLocation {
    enum class Kind {
        // No quote to look for (none, an empty one, or no offset with it): the stored position.
        ignored,
        // The quote stands at `offset`.
        found,
        // It stands nowhere or more than once: the stored position, and the learner is told.
        lost,
    };
    Kind kind = Kind::ignored;
    qint64 offset = 0;

    bool operator==(const QuoteLocation&) const = default;
};

// The quote at its given offset when the text there still equals it, else at its only occurrence
// (a second search from one past the first finds nothing).
QuoteLocation locateQuote(const QString& text, std::optional<qint64> offset, const std::optional<QString>& quote);

} // namespace kestrine
