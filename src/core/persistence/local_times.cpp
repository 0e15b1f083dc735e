#include "core/persistence/local_times.h"

#include <QTimeZone>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kestrine {

namespace {

constexpr qint64 kDay = 86'400;
// How far a span reaches each side of the instant that made it, and how often Qt is asked in
// between: every daylight-saving period of the zone database lasts longer than a week.
constexpr qint64 kReach = 60 * kDay;
constexpr qint64 kProbeStep = 7 * kDay;
// A local time whose instant lies closer than this to the end of its span might be a local time of
// the neighbouring span too (the hour a clock goes back), or of none (the hour it skips): Qt decides
// those. Two days is more than any change of offset at a transition (Samoa skipped a whole day).
constexpr qint64 kLocalMargin = 2 * kDay;
// The spans cover 1970 to 2200; Qt converts instants outside them itself.
constexpr qint64 kFirstCovered = 0;
constexpr qint64 kEndCovered = 7'258'118'400;
constexpr qint64 kUnixEpochJulianDay = 2'440'588;
constexpr size_t kMaxSpans = 64;
constexpr auto kSpanLifetime = std::chrono::seconds(1);

// Qt 6 keeps a local time that fits in one machine word: the local milliseconds since 1970 above
// one status byte (the kind of time, validity, daylight state). It offers no way to make one
// without asking the C library, so within a span where every value Qt made had that form with the
// same status byte, the values are written in that form here. Where Qt's values look any other way
// (another Qt, a 32-bit machine), nothing is written by hand and Qt converts every instant.
constexpr bool kWordSized = sizeof(QDateTime) == sizeof(quint64) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

quint8 shortFormStatus(const QDateTime& time, qint64 localMsecs)
{
    if constexpr (kWordSized) {
        quint64 bits = 0;
        std::memcpy(&bits, static_cast<const void*>(&time), sizeof bits);
        // A pointer to Qt's long form is aligned, so its lowest bit is clear.
        if ((bits & 1) != 0 && (qint64(bits) >> 8) == localMsecs) {
            return quint8(bits & 0xff);
        }
    }
    return 0;
}

QDateTime shortFormValue(qint64 localMsecs, quint8 status)
{
    const quint64 bits = (quint64(localMsecs) << 8) | status;
    QDateTime time;
    std::memcpy(static_cast<void*>(&time), &bits, sizeof bits);
    return time;
}

qint64 localMsecsOf(const QDateTime& time)
{
    return (time.date().toJulianDay() - kUnixEpochJulianDay) * kDay * 1000 + time.time().msecsSinceStartOfDay();
}

// One instant as Qt converts it.
struct Sample {
    bool valid = false;
    int offset = 0;
    bool daylight = false;
    quint8 status = 0; // of Qt's short form, 0 when the value is not in it
};

Sample sample(qint64 seconds)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds);
    if (!time.isValid() || time.timeSpec() != Qt::LocalTime) {
        return {};
    }
    const qint64 localMsecs = localMsecsOf(time);
    return { true, int(localMsecs / 1000 - seconds), time.isDaylightTime(), shortFormStatus(time, localMsecs) };
}

// Seconds [start, end) in which the zone keeps one offset and daylight state.
struct Span {
    qint64 start = 0;
    qint64 end = 0;
    int offset = 0;
    bool daylight = false;
    // Qt agreed at every probe; otherwise Qt converts every instant of the span itself.
    bool exact = false;
    // The status byte of Qt's short form, or 0 when Qt makes the values of the span.
    quint8 status = 0;

    bool contains(qint64 seconds) const { return seconds >= start && seconds < end; }
};

// The span around `seconds`, within [lowest, highest) (the room between the spans already kept).
Span makeSpan(qint64 seconds, qint64 lowest, qint64 highest)
{
    Span span;
    span.start = std::max(lowest, seconds - kReach);
    span.end = std::min(highest, seconds + kReach);
    const Sample here = sample(seconds);
    if (!here.valid) {
        return span;
    }
    span.offset = here.offset;
    span.daylight = here.daylight;
    span.status = here.status;
    if (const QTimeZone zone = QTimeZone::systemTimeZone(); zone.isValid()) {
        const QTimeZone::OffsetData previous
            = zone.previousTransition(QDateTime::fromSecsSinceEpoch(seconds + 1, Qt::UTC));
        if (previous.atUtc.isValid()) {
            span.start = std::max(span.start, previous.atUtc.toSecsSinceEpoch());
        }
        const QTimeZone::OffsetData next = zone.nextTransition(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
        if (next.atUtc.isValid()) {
            span.end = std::min(span.end, next.atUtc.toSecsSinceEpoch());
        }
    }
    // The zone's own transitions come from Qt's zone files, the conversions from the C library's:
    // both must agree over the whole span.
    span.exact = true;
    for (qint64 probe = span.start;; probe += kProbeStep) {
        const qint64 at = std::min(probe, span.end - 1);
        const Sample there = sample(at);
        if (!there.valid || there.offset != here.offset || there.daylight != here.daylight) {
            span.exact = false;
            span.status = 0;
            break;
        }
        if (there.status != span.status) {
            span.status = 0;
        }
        if (at == span.end - 1) {
            break;
        }
    }
    return span;
}

// The TZ variable the spans were made under; one longer than this is never kept.
constexpr size_t kMaxZoneVariable = 64;

// Plain data, so that a thread's own copy needs no construction or destruction of its own.
struct SpanCache {
    std::array<Span, kMaxSpans> spans {}; // the first `count` of them, by start, disjoint
    size_t count = 0;
    size_t recent = 0;
    std::chrono::steady_clock::time_point madeAt {};
    bool zoneSet = false;
    std::array<char, kMaxZoneVariable> zone {};

    // True when TZ is what the spans were made under; otherwise forgets them and keeps TZ's value.
    bool sameZone()
    {
        // The C library reads TZ at each conversion too, so a change shows at once, as in Qt's.
        const char* now = std::getenv("TZ");
        if (now ? zoneSet && std::strncmp(now, zone.data(), zone.size()) == 0 : !zoneSet) {
            return true;
        }
        clear();
        zoneSet = now != nullptr;
        zone.fill('\0');
        if (now && std::strlen(now) < zone.size()) {
            std::strcpy(zone.data(), now);
        } else if (now) {
            zone.fill('\1'); // never equal to a value of TZ
        }
        return false;
    }
    // A TZ too long to keep: Qt converts every instant.
    bool zoneTooLong() const { return zone.front() == '\1'; }

    Span* begin() { return spans.data(); }
    Span* end() { return spans.data() + count; }
    void clear()
    {
        count = 0;
        recent = 0;
    }
};

thread_local SpanCache t_cache;

// The span of `seconds` (within the covered years), made when this thread has none.
Span spanAt(qint64 seconds)
{
    SpanCache& cache = t_cache;
    const auto now = std::chrono::steady_clock::now();
    if (!cache.sameZone() || now - cache.madeAt >= kSpanLifetime) {
        cache.clear();
    }
    if (cache.zoneTooLong()) {
        return {};
    }
    if (cache.recent < cache.count && cache.spans[cache.recent].contains(seconds)) {
        return cache.spans[cache.recent];
    }
    const auto startsAfter = [](qint64 at, const Span& span) { return at < span.start; };
    Span* after = std::upper_bound(cache.begin(), cache.end(), seconds, startsAfter);
    if (after != cache.begin() && (after - 1)->contains(seconds)) {
        cache.recent = size_t(after - 1 - cache.begin());
        return cache.spans[cache.recent];
    }
    if (cache.count == kMaxSpans) {
        cache.clear();
        after = cache.begin();
    }
    if (cache.count == 0) {
        cache.madeAt = now;
    }
    const qint64 lowest = after == cache.begin() ? kFirstCovered : (after - 1)->end;
    const qint64 highest = after == cache.end() ? kEndCovered : after->start;
    const Span span = makeSpan(seconds, lowest, highest);
    std::copy_backward(after, cache.end(), cache.end() + 1);
    *after = span;
    ++cache.count;
    cache.recent = size_t(after - cache.begin());
    return span;
}

bool isCoveredYear(qint64 seconds)
{
    return seconds >= kFirstCovered && seconds < kEndCovered;
}

} // namespace

QDateTime LocalTimes::fromSecsSinceEpoch(qint64 seconds)
{
    if (isCoveredYear(seconds)) {
        if (const Span span = spanAt(seconds); span.exact && span.status != 0) {
            return shortFormValue((seconds + span.offset) * 1000, span.status);
        }
    }
    return QDateTime::fromSecsSinceEpoch(seconds);
}

qint64 LocalTimes::toSecsSinceEpoch(const QDateTime& time)
{
    if (time.timeSpec() != Qt::LocalTime || !time.isValid()) {
        return time.toSecsSinceEpoch();
    }
    const qint64 localMsecs = localMsecsOf(time);
    if (localMsecs < 0) {
        return time.toSecsSinceEpoch();
    }
    const qint64 local = localMsecs / 1000;
    const bool daylight = time.isDaylightTime();
    // The offset of the span last used is the first guess; the span that guess lands in gives the
    // second, which must land in that same span.
    const SpanCache& cache = t_cache;
    int offset = cache.recent < cache.count ? cache.spans[cache.recent].offset : 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const qint64 instant = local - offset;
        if (!isCoveredYear(instant)) {
            break;
        }
        const Span span = spanAt(instant);
        if (span.offset != offset) {
            offset = span.offset;
            continue;
        }
        if (span.exact && span.daylight == daylight && instant >= span.start + kLocalMargin
            && instant < span.end - kLocalMargin) {
            return (localMsecs - qint64(offset) * 1000) / 1000;
        }
        break;
    }
    return time.toSecsSinceEpoch();
}

bool LocalTimes::isCovered(qint64 seconds)
{
    if (!isCoveredYear(seconds)) {
        return false;
    }
    const Span span = spanAt(seconds);
    return span.exact && span.status != 0;
}

} // namespace kestrine
