#include "core/network/request_log_interceptor.h"

#include <QUrlQuery>

namespace kestrine {

// Its lines are information, printed by default: a developer sees the traffic without turning
// anything on. Release builds have no request log at all.
Q_LOGGING_CATEGORY(lcRequestLog, "kestrine.network.requests", QtInfoMsg)

namespace {
QString limitText(const std::optional<std::chrono::milliseconds>& limit)
{
    return limit ? QString::number(limit->count()) + QStringLiteral(" ms") : QStringLiteral("none");
}
} // namespace

QString RequestLogInterceptor::loggedAddress(const QUrl& url)
{
    QString text = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    if (url.hasQuery()) {
        QStringList names;
        for (const auto& item : QUrlQuery(url).queryItems()) {
            names.append(item.first);
        }
        text += QStringLiteral("?") + names.join(QLatin1Char('&'));
    }
    return text;
}

bool RequestLogInterceptor::isInBuild()
{
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

QCoro::Task<> RequestLogInterceptor::onRequest(HttpRequest& request)
{
    qCInfo(lcRequestLog).noquote() << "request" << request.method << loggedAddress(request.url)
                                   << "connect:" << limitText(request.limits.connect)
                                   << "send:" << limitText(request.limits.send)
                                   << "receive:" << limitText(request.limits.receive);
    co_return;
}

QCoro::Task<> RequestLogInterceptor::onResponse(const HttpRequest& request, HttpResponse& response)
{
    qCInfo(lcRequestLog).noquote() << "response" << response.statusCode << loggedAddress(request.url);
    co_return;
}

QCoro::Task<> RequestLogInterceptor::onError(const HttpRequest& request, const HttpException& error)
{
    const QString status = error.response() ? QStringLiteral("status %1").arg(error.response()->statusCode) : QString();
    // The transport's own words live here only: screens show the learner's sentence. They may quote
    // the whole address, whose query values stay out of the log.
    QString detail = error.message();
    const QString logged = loggedAddress(request.url);
    detail.replace(request.url.toString(QUrl::FullyEncoded), logged);
    detail.replace(request.url.toString(), logged);
    qCInfo(lcRequestLog).noquote() << "failure" << httpErrorKindName(error.kind()) << logged << status << detail;
    co_return;
}

} // namespace kestrine
