/*
 * Fetches a picture by address, decodes it off the calling thread and remembers the result. A load
 * goes through the cache, the address check, the download and the decoding in that order, and a
 * failure at a step ends as a null image that is not cached, so a later call tries again.
 */
#include "shared/images/network_image_loader.h"

#include "core/async/run_on_worker.h"
#include "core/network/http_client.h"

#include <QUrl>

namespace kestrine {

NetworkImageLoader::NetworkImageLoader(std::shared_ptr<HttpClient> client, qint64 maxPixels, qint64 maxBytes)
    : _client(std::move(client))
    , _maxPixels(maxPixels)
{
    // The pixel cap only guards decoding; without a byte cap an address could still fill memory.
    _client->options().maxBodyBytes = maxBytes;
}

bool NetworkImageLoader::isLoadableAddress(const QString& url)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !address.host().isEmpty();
}

std::optional<QImage> NetworkImageLoader::cached(const QString& url) const
{
    if (const QImage* image = _cache.object(url)) {
        return *image;
    }
    return std::nullopt;
}

QCoro::Task<QImage> NetworkImageLoader::load(QString url)
{
    // Keeps the loader alive across the awaits below, so it must be owned by a shared_ptr.
    std::shared_ptr<NetworkImageLoader> self = shared_from_this();
    if (std::optional<QImage> known = cached(url)) {
        co_return *known;
    }
    if (!isLoadableAddress(url)) {
        co_return QImage();
    }
    QByteArray bytes;
    try {
        QCoro::Task<HttpResponse> fetching = _client->get(url);
        const HttpResponse response = co_await std::move(fetching);
        bytes = response.body;
    } catch (...) {
        co_return QImage();
    }
    const qint64 maxPixels = _maxPixels;
    QCoro::Task<QImage> decoding
        = runOnWorker([bytes = std::move(bytes), maxPixels]() { return decodeImageWithin(bytes, maxPixels); });
    QImage image = co_await std::move(decoding);
    if (!image.isNull()) {
        // Cost is in KiB, at least 1: a 1024 x 1024 picture at 32 bits costs 4096, so sixteen fill
        // the cache.
        const qint64 kib = std::max<qint64>(1, image.sizeInBytes() / 1024);
        if (kib <= kCacheKiB) {
            _cache.insert(url, new QImage(image), int(kib));
        }
    }
    co_return image;
}

} // namespace kestrine
