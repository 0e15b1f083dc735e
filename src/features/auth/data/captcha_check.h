#pragma once

#include "core/network/http_client.h"
#include "features/auth/data/captcha_track_point.h"

#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

inline constexpr const char* kCaptchaVerifyPath = "/auth/captcha/verify";

// {"track": [...], "duration": ms, "totalDistance": px}
Json captchaRequestBody(const std::vector<CaptchaTrackPoint>& track, qint64 durationMs, double totalDistance);

// The captcha token of a passed reply; a refusal or a malformed reply throws a ValidationFailure.
QString captchaTokenFromReply(const Json& reply);

// Posts a drag to the service and returns the captcha token it granted.
QCoro::Task<QString> verifyCaptcha(std::shared_ptr<HttpClient> client, Json body);

// What the learner is told about a failed check.
QString describeCaptchaError(std::exception_ptr error);

// The whole failure notice: the description, then the "[resp]" (when a reply came), "[req]" and
// "[net]" lines that help support tell where the check went wrong.
QString captchaFailureNotice(std::exception_ptr error, const QString& requestJson, const std::optional<QString>& proxy);

// Cuts a notice line to its first 220 characters followed by "…".
QString clipNoticeLine(const QString& text);

} // namespace kestrine
