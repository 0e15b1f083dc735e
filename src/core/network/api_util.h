#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// How strictly a client reads the service's envelope {code, message, data}. Every client that
// reads an envelope goes through unwrapEnvelope with one of these, never through a copy of its own.
class EnvelopeRule final {
public:
    // The shared rule: a body that is no object, or an object without "code", passes through
    // unchanged; "401" and "402" fail with fixed texts, "400" with a ValidationFailure and any
    // other code with an UnknownFailure carrying the service's message (or "请求失败").
    static EnvelopeRule passThrough() { return EnvelopeRule(Kind::PassThrough, {}); }
    // The shared codes, but a body that is no envelope fails too, with an UnknownFailure "请求失败"
    // (the community's calls whose answer carries nothing but the code).
    static EnvelopeRule requireEnvelope() { return EnvelopeRule(Kind::RequireEnvelope, {}); }
    // The account service's rule: every body must carry code "200". "401" fails with an
    // UnauthorizedFailure, anything else (a body without a code included) with a
    // ValidationFailure, each carrying the service's message (or "请求失败").
    static EnvelopeRule requireSuccess() { return EnvelopeRule(Kind::RequireSuccess, {}); }
    // Every body must carry code "200"; anything else is a refusal: a ValidationFailure with the
    // service's message, or `fallback` (the captcha check).
    static EnvelopeRule refusedUnlessSuccess(QString fallback)
    {
        return EnvelopeRule(Kind::Refusal, std::move(fallback));
    }
    // Every body must carry code "200"; anything else fails with one StateError carrying
    // `sentence`, whatever code or message the service sent (the study services).
    static EnvelopeRule requireSuccessOr(QString sentence)
    {
        return EnvelopeRule(Kind::OneSentence, std::move(sentence));
    }

    enum class Kind { PassThrough, RequireEnvelope, RequireSuccess, Refusal, OneSentence };
    Kind kind() const { return _kind; }
    const QString& sentence() const { return _sentence; }

private:
    EnvelopeRule(Kind kind, QString sentence)
        : _kind(kind)
        , _sentence(std::move(sentence))
    {
    }

    Kind _kind;
    QString _sentence;
};

// The envelope's "code" as text; none when the body is no object or has no code.
std::optional<QString> envelopeCode(const Json& body);

// The envelope's `data` (null when absent) when its code is "200"; otherwise what `rule` says. The
// value is never copied: it is read where it stands in `body` (an answer's value may be tens of
// megabytes of JSON, which took seconds to copy and as long again to free), or, from a body handed
// over, handed on.
const Json& unwrapEnvelope(const Json& body, const EnvelopeRule& rule);
Json unwrapEnvelope(Json&& body, const EnvelopeRule& rule);

// The shared unwrapping: unwrapEnvelope with EnvelopeRule::passThrough().
const Json& extractApiData(const Json& body);
Json extractApiData(Json&& body);

// The value as an object, or UnknownFailure "服务端返回的数据格式不正确".
const Json& requireMap(const Json& value);

// The value as a list, or UnknownFailure "服务端返回的列表格式不正确".
const Json& requireList(const Json& value);

// The objects of a list reply parsed with T::fromJson in order; elements that are not objects are
// skipped, and a reply that is not a list fails like `requireList`.
template <class T> std::vector<T> parseObjectList(const Json& value)
{
    const Json& list = requireList(value);
    std::vector<T> items;
    items.reserve(list.size());
    for (const Json& element : list) {
        if (element.is_object()) {
            items.push_back(T::fromJson(element));
        }
    }
    return items;
}

} // namespace kestrine
