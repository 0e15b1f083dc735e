#pragma once

#include <QString>

namespace kestrine {

// What every read-aloud control shows: whether speech runs, at which rate, and which text.
struct ReaderTtsState {
    bool speaking = false;
    double rate = 1.0;
    // The text being spoken; empty when idle and after a change of rate.
    QString text;

    friend bool operator==(const ReaderTtsState&, const ReaderTtsState&) = default;
};

} // namespace kestrine
