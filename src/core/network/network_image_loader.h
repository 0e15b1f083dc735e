#pragma once

#include "core/providers/providers.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class HttpClient;

// Fetches pictures by their web address (avatars, covers) without the session's token, and keeps
// the last few in memory so a page that is built again shows them at once.
class NetworkImageLoader final {
public:
    // The most pixels a fetched picture may have: a file claiming a huge size is refused before
    // anything is allocated for it.
    static constexpr qint64 kMaxPixels = 16 * 1024 * 1024;

    explicit NetworkImageLoader(std::shared_ptr<HttpClient> client);

    // The picture at `url`, from memory when it was fetched before; fails when it cannot be fetched
    // or is not a picture.
    QCoro::Task<QImage> load(QString url);
    // The picture already in memory for `url`, or a null image.
    QImage cached(const QString& url) const;

    // Decodes picture bytes within the pixel limit; a null image when they are no picture.
    static QImage decode(const QByteArray& bytes);

private:
    std::shared_ptr<HttpClient> _client;
    QCache<QString, QImage> _cache { 32 };
};

std::shared_ptr<NetworkImageLoader> createNetworkImageLoader(Ref& ref);
// The one picture loader of the run.
inline const Provider<std::shared_ptr<NetworkImageLoader>> networkImageLoaderProvider(createNetworkImageLoader);

} // namespace kestrine
