#pragma once

#include "shared/images/image_decoding.h"

#include <QCache>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class HttpClient;

// Loads pictures named by the service or other learners (covers, avatars) over a client of its
// own, without the session token, the anonymous token or cookies, so an address from outside never
// learns the learner's credentials. Only http and https addresses with a host are fetched, and a
// body longer than `maxBytes` is dropped while it arrives; bytes are decoded on a worker thread within a pixel cap;
// decoded pictures are kept in a bounded cache.
class NetworkImageLoader final : public std::enable_shared_from_this<NetworkImageLoader> {
public:
    // The decoded pictures kept, in KiB of pixels.
    static constexpr int kCacheKiB = 64 * 1024;

    explicit NetworkImageLoader(
        std::shared_ptr<HttpClient> client, qint64 maxPixels = kImageMaxPixels, qint64 maxBytes = kImageMaxBytes);
    NetworkImageLoader(const NetworkImageLoader&) = delete;
    NetworkImageLoader& operator=(const NetworkImageLoader&) = delete;

    // The picture at `url`; a null image when the address is refused, the download fails or the
    // bytes do not decode within the cap. Never throws.
    QCoro::Task<QImage> load(QString url);
    // A picture loaded before, without a request.
    std::optional<QImage> cached(const QString& url) const;

    static bool isLoadableAddress(const QString& url);

private:
    std::shared_ptr<HttpClient> _client;
    qint64 _maxPixels;
    QCache<QString, QImage> _cache { kCacheKiB };
};

} // namespace kestrine
