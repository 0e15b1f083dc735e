#pragma once

#include "core/network/http_interceptor.h"

namespace kestrine::test {

// Counts the calls of an HTTP client as they start and as they end, answered or failed. Added last
// to a client, it sees an answer just before the caller does, and the caller's next call before it
// goes out: once the watch is idle again, whatever a late answer set off has run. A test waits for
// that instead of waiting for a while to see that nothing changes.
class CallWatch final : public HttpInterceptor {
public:
    QCoro::Task<> onRequest(HttpRequest& request) override
    {
        Q_UNUSED(request);
        ++_started;
        co_return;
    }
    QCoro::Task<> onResponse(const HttpRequest& request, HttpResponse& response) override
    {
        Q_UNUSED(request);
        Q_UNUSED(response);
        ++_ended;
        co_return;
    }
    QCoro::Task<> onError(const HttpRequest& request, const HttpException& error) override
    {
        Q_UNUSED(request);
        Q_UNUSED(error);
        ++_ended;
        co_return;
    }

    // No call under way.
    bool idle() const { return _started == _ended; }
    // The calls that have ended.
    int ended() const { return _ended; }

private:
    int _started = 0;
    int _ended = 0;
};

} // namespace kestrine::test
