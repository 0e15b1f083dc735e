#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace kestrine {

// How strictly a client reads the service's envelope {code, message, data}. Every client that
// reads an envelope goes through unwrapEnvelope with one of these, never through a copy of its own.
enum class EnvelopeRule {
    // The shared rule: a body that is no object, or an object without "code", passes through
    // unchanged; "401" and "402" fail with fixed texts, "400" with a ValidationFailure and any
    // other code with an UnknownFailure carrying the service's message (or "请求失败").
    PassThrough,
    // The account service's rule: every body must carry code "200". "401" fails with an
    // UnauthorizedFailure, anything else (a body without a code included) with a
    // ValidationFailure, each carrying the service's message (or "请求失败").
    RequireSuccess,
};

// The envelope's "code" as text; none when the body is no object or has no code.
std::optional<QString> envelopeCode(const Json& body);

// The envelope's `data` (null when absent) when its code is "200"; otherwise what `rule` says.
Json unwrapEnvelope(const Json& body, EnvelopeRule rule);

// The shared unwrapping: unwrapEnvelope with EnvelopeRule::PassThrough.
Json extractApiData(const Json& body);

// The value as an object, or UnknownFailure "服务端返回的数据格式不正确".
const Json& requireMap(const Json& value);

} // namespace kestrine
