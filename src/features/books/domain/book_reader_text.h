#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kestrine {

// The rules of the book reader that need no screen: the text a chapter is read aloud from, where
// a chapter's pictures come from, and the reading minutes reported for a book of the service.
namespace book_reader {

// The chapter's markdown reduced to what is worth speaking: code, heading marks, list marks,
// pictures and emphasis go, links keep their text, runs of blank lines shrink to one, and the
// result is trimmed.
QString speechText(const QString& markdown);

// Where a picture of a chapter is read from. A web address is shown as it is; a local path is
// tried first as a file (`localPath`, percent-escapes decoded) and otherwise asked of the service
// (`serverUrl`); anything else only of the service.
struct ImageSource {
    enum class Kind { Web, LocalOrServer, Server };
    Kind kind = Kind::Server;
    QString webUrl {};
    QString localPath {};
    QString serverUrl {};

    bool operator==(const ImageSource&) const = default;
};
ImageSource imageSource(const QString& address, const QUrl& serviceOrigin);

// The address of a picture on the service: a web address stays as it is, anything else (a file
// address by its path) goes under the service's origin with one "/" between them.
QString serverImageUrl(const QString& address, const QUrl& serviceOrigin);

// Whole minutes from `startMs` to `nowMs`, seconds cut off; 0 when the clock went back.
qint64 readingMinutes(qint64 startMs, qint64 nowMs);

} // namespace book_reader

} // namespace kestrine
