#pragma once

#include "core/network/http_interceptor.h"

#include <QLoggingCategory>

namespace kestrine {

Q_DECLARE_LOGGING_CATEGORY(lcRequestLog)

// Writes each request's address, method and time limits, each answer's address and status, and
// each failure with its address and the transport's own detail to the log of development builds. Never a header value,
// a body or a query value: tokens and passwords travel in those.
class RequestLogInterceptor final : public HttpInterceptor {
public:
    QCoro::Task<> onRequest(HttpRequest& request) override;
    QCoro::Task<> onResponse(const HttpRequest& request, HttpResponse& response) override;
    QCoro::Task<> onError(const HttpRequest& request, const HttpException& error) override;

    // The address as the log shows it: no user information, query values left out.
    static QString loggedAddress(const QUrl& url);

    // Whether this build has a request log: debug builds do, release builds write nothing.
    static bool isInBuild();
};

} // namespace kestrine
