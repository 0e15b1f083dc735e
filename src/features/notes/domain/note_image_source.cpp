/*
 * Sorts image sources by their form alone, without looking at disk or network, and builds service
 * addresses for upload paths. A path from classifyNoteImageSource may be a local file or an
 * upload; noteImageUploadUrl answers the second case, and only for addresses that stay on the
 * configured origin.
 */
#include "features/notes/domain/note_image_source.h"

#include "core/config/app_config.h"
#include "core/config/service_image_url.h"
#include "core/text/encoding.h"

#include <QUrl>

namespace kestrine {

NoteImageSourceRef classifyNoteImageSource(const QString& source)
{
    if (source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"))) {
        return { NoteImageSourceRef::Kind::Web, source };
    }
    if (source.startsWith(QLatin1String("file://"))) {
        const QUrl url(source, QUrl::StrictMode);
        if (!url.isValid()) {
            return { NoteImageSourceRef::Kind::Path, std::nullopt };
        }
        // Taking the path fully encoded leaves the decoding to one place, so it happens once:
        // "%2520" becomes "%20", not a blank.
        const std::optional<QString> path = text::percentDecode(url.path(QUrl::FullyEncoded));
        return { NoteImageSourceRef::Kind::Path, path };
    }
    if (source.startsWith(QLatin1Char('/'))) {
        return { NoteImageSourceRef::Kind::Path, text::percentDecode(source) };
    }
    // Without a "/" the search gives -1 and the whole source is the name; "a/b.png" gives "b.png".
    return { NoteImageSourceRef::Kind::Attachment, source.mid(source.lastIndexOf(QLatin1Char('/')) + 1) };
}

std::optional<QString> noteImageUploadUrl(const QString& path, const AppConfig& config)
{
    if (!path.contains(QLatin1String("/uploads/"))) {
        return std::nullopt;
    }
    const QString relative = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    const QString address = resolveServiceImageUrl(config, relative);
    // A path like "//other.host/uploads/…" or one holding "@" must not name another server.
    const QUrl url(address);
    const QUrl origin = config.origin();
    // port() is -1 when an address names none, so the port must be written the same way on both
    // sides to count as equal.
    if (!url.isValid() || url.scheme() != origin.scheme() || url.host() != origin.host() || url.port() != origin.port()
        || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    return address;
}

bool noteImageSourceLooksWeb(const QString& source)
{
    // Looser than classifyNoteImageSource: "http.png" counts as web here but is an attachment
    // there.
    return source.startsWith(QLatin1String("http"));
}

} // namespace kestrine
