#pragma once

#include "core/json/json.h"

#include <optional>

namespace kestrine {

// The service's answer to a reading-time report. Only the id is kept; the other numbers are
// checked for their kind and otherwise left unread.
struct BookProgress {
    qint64 id = 0;
    std::optional<qint64> currentChapterId;
    std::optional<qint64> currentPosition;
    std::optional<qint64> readingTime;
    std::optional<double> totalProgress;

    // A value of the wrong kind (text where a number belongs) fails with a FormatError.
    static BookProgress fromJson(const Json& map);

    bool operator==(const BookProgress&) const = default;
};

} // namespace kestrine
