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

// A page's text as the web import reads it: its HTML, or, for an answer a browser shows as plain
// text (text/plain, or one of no other known type whose bytes start with no markup), the text as
// written, which is never read as HTML.
struct WebPageText {
    QString text;
    bool plain = false;
};

// Downloads a web page with a plain client of its own (no session token, no cookies, the system's
// own host resolution) that is closed again afterwards. Only "http" and "https" addresses with a
// host are fetched, and a redirect may not go from https to http. Fails with an AppException "HTTP
// <status>" for any status but 200, and with a sentence of its own for an address it refuses, a body
// over the cap, a body that cannot be unpacked, a page in an encoding nothing can be read in or one
// that is no text; transport failures (the deadline among them) come as the client's HttpException.
// The page is read by decodeWebPage.
QCoro::Task<WebPageText> fetchWebPage(QString address, WebFetchSettings settings = {});

// An answer's body read as a browser reads it (the MIME Sniffing Standard): a page (text/html) or
// XML as the answer calls it, plain text as it calls it, one of no type or another type by what its
// bytes start with. A page is read in the encoding text::sniffPageEncoding finds (its byte order
// mark, the answer's charset, its XML declaration and metas as a browser weighs them for an answer of
// this Content-Type, else a guess), plain text in its byte order mark's, the answer's or the guessed
// one; a byte that is no text is one U+FFFD, and the controls a browser shows as nothing are left
// out. Fails with an AppException for a page in an encoding nothing can be read in, and for bytes
// that are no text, told before they are read as text: the signature of a picture, a sound, a film,
// a font, an archive or a PDF whatever the answer calls it, binary data in the first 1445 bytes of
// plain text (its code units in UTF-16); and after: a text that is mostly no text.
WebPageText decodeWebPage(const QByteArray& body, const std::optional<QByteArray>& contentType);

// A file of plain text read as an answer of text/plain without a charset is; none when its bytes are
// no text.
std::optional<QString> decodePlainTextFile(const QByteArray& bytes);

} // namespace kestrine
