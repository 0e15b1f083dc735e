#pragma once

#include "core/network/http_types.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrine {

class Clock;

// The limits of a web page's download.
struct WebFetchSettings {
    // Until the connection is open.
    std::chrono::milliseconds connect { 20000 };
    // The longest wait for the answer's head and then between two pieces of its body, so a site
    // that stops sending never holds an import for good.
    std::chrono::milliseconds receive { 30000 };
    // A longer page is refused before it is read to its end, and one still coming in after
    // `overall` (from the request sent) ends there: a site that sends a byte now and then holds
    // the import no longer.
    qint64 maxBodyBytes = 5 * 1024 * 1024;
    std::chrono::milliseconds overall = downloadDeadlineFor(5 * 1024 * 1024);
    // The clock the limits run on (the system's when none is given).
    std::shared_ptr<Clock> clock;
};

// Downloads a web page's HTML with a plain client of its own (no session token, no cookies, the
// system's own host resolution) that is closed again afterwards. Only "http" and "https" addresses
// with a host are fetched, and a redirect may not go from https to http. Fails with an
// AppException "HTTP <status>" for any status but 200, and with a sentence of its own for an
// address it refuses, a body over the cap, a body that cannot be unpacked, a page in an encoding
// nothing can be read in or one that is mostly no text; transport failures (the deadline among them)
// come as the client's HttpException. The page is read by decodeWebPage.
QCoro::Task<QString> fetchWebPageHtml(QString address, WebFetchSettings settings = {});

// A page's body read as a browser reads it: in the encoding text::sniffPageEncoding finds (its byte
// order mark, the answer's charset, its XML declaration and metas as a browser weighs them for an
// answer of this Content-Type, else a guess), a byte that is no text one U+FFFD. Fails with an
// AppException for a page in an encoding nothing can be read in, and for bytes that are no page: a
// picture, an archive or other binary data whatever the answer calls it (told before they are read
// as text), or a text that is mostly no text.
QString decodeWebPage(const QByteArray& body, const std::optional<QByteArray>& contentType);

} // namespace kestrine
