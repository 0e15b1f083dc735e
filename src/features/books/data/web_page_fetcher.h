#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace kestrine {

// The limits of a web page's download.
struct WebFetchSettings {
    // Until the connection is open.
    std::chrono::milliseconds connect { 20000 };
    // The longest wait for the answer's head and then between two pieces of its body, so a site
    // that stops sending never holds an import for good.
    std::chrono::milliseconds receive { 30000 };
    // A longer page is refused before it is read to its end.
    qint64 maxBodyBytes = 5 * 1024 * 1024;
};

// Downloads a web page's HTML with a plain client of its own (no session token, no cookies, the
// system's own host resolution) that is closed again afterwards. Only "http" and "https" addresses
// with a host are fetched, and a redirect may not go from https to http. Fails with an
// AppException "HTTP <status>" for any status but 200, and with a sentence of its own for an
// address it refuses, a body over the cap or a body that is not valid UTF-8 (the charset a page
// declares is not consulted); transport failures come as the client's HttpException.
QCoro::Task<QString> fetchWebPageHtml(QString address, WebFetchSettings settings = {});

} // namespace kestrine
