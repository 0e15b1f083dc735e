#pragma once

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

// Its provider, anonymousIdSourceProvider, is in core/network/network_providers.h.

} // namespace kestrine
