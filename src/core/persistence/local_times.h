#pragma once

#include <QDateTime>

namespace kestrine {

// Stored Unix seconds as local date-times and back, giving exactly what QDateTime's own conversions
// give, without asking the C library for every instant. Qt converts a local time through tzset(),
// which looks at the zone file again each time (about 3 µs); for a select of ten thousand rows that
// was a third of its time.
//
// Each thread keeps the spans of time it has met in which the zone keeps one UTC offset and one
// daylight-saving state (at most 60 days each side of the instant that made one, cut at the zone's
// transitions). A span is checked against QDateTime when it is made: at both ends and every week in
// between; where Qt disagrees anywhere in it, Qt converts every instant of it itself. A thread
// forgets its spans when TZ changes (at once, as Qt's conversions follow it at once) and a second
// after making the first of them, so a change of the system's zone file shows within a second.
class LocalTimes final {
public:
    // QDateTime::fromSecsSinceEpoch(seconds): a local time, of Qt's own kind and daylight state.
    static QDateTime fromSecsSinceEpoch(qint64 seconds);
    // time.toSecsSinceEpoch(); local times in the hour a clock goes back are taken as Qt takes them,
    // by their daylight state.
    static qint64 toSecsSinceEpoch(const QDateTime& time);

    // True when this thread converts `seconds` from a span it keeps rather than through Qt (tests).
    static bool isCovered(qint64 seconds);
};

} // namespace kestrine
