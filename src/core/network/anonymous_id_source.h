#pragma once

#include "core/providers/providers.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

// Gives the device's anonymous id, created on first use. The session interceptor asks for it
// when it fetches an anonymous token; the auth repository is the one that knows it.
class AnonymousIdSource {
public:
    virtual ~AnonymousIdSource() = default;
    virtual QCoro::Task<QString> getOrCreateAnonymousId() = 0;
};

// Read lazily at request time (the repository itself is built on the shared client). While none
// is wired in, no anonymous token is fetched and requests go out without "satoken".
inline const Provider<std::shared_ptr<AnonymousIdSource>> anonymousIdSourceProvider(
    [](Ref&) -> std::shared_ptr<AnonymousIdSource> { return nullptr; });

} // namespace kestrine
