#pragma once

#include "core/network/http_exception.h"
#include "core/network/http_types.h"

#include <qcoro/qcorotask.h>

namespace kestrine {

// A step that every call of a client passes through, in the order the interceptors were added.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;

    // Before sending; may change the request. Throwing fails the call.
    virtual QCoro::Task<> onRequest(HttpRequest& request)
    {
        Q_UNUSED(request);
        co_return;
    }
    // After a successful answer. Throwing an HttpException fails the call with it: the later
    // interceptors do not see the answer, only that failure through onError.
    virtual QCoro::Task<> onResponse(const HttpRequest& request, HttpResponse& response)
    {
        Q_UNUSED(request);
        Q_UNUSED(response);
        co_return;
    }
    // After a failed call; the caller receives `error` once every interceptor has seen it.
    virtual QCoro::Task<> onError(const HttpRequest& request, const HttpException& error)
    {
        Q_UNUSED(request);
        Q_UNUSED(error);
        co_return;
    }
};

} // namespace kestrine
