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

// Read lazily at request time, since the repository that answers it is itself built on the shared
// client. Defined beside the auth repository; a null source means no anonymous token is fetched.
extern const Provider<std::shared_ptr<AnonymousIdSource>> anonymousIdSourceProvider;

} // namespace kestrine
