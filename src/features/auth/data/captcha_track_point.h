#pragma once

#include "core/json/json.h"

#include <QtGlobal>

namespace kestrine {

// One recorded sample of a captcha drag: the knob's centre, the pointer's height (with jitter) and
// the time since the previous sample.
struct CaptchaTrackPoint {
    double x = 0;
    double y = 0;
    qint64 dt = 0;

    // {"x", "y", "dt"}: a coordinate that is not finite is written as 0, a negative dt as 0.
    Json toJson() const;
};

} // namespace kestrine
