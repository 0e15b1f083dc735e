/*
 * Serves pictures from a memory cache, and on a miss fetches the bytes, decodes them on a worker
 * and stores the result under its address; a failure throws before the store, so it is not cached.
 */
#include "core/network/network_image_loader.h"

#include "core/async/run_on_worker.h"
#include "core/network/dio_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_exception.h"

#include <QBuffer>
#include <QImageReader>

namespace kestrine {

NetworkImageLoader::NetworkImageLoader(std::shared_ptr<HttpClient> client)
    : _client(std::move(client))
{
}

QImage NetworkImageLoader::cached(const QString& url) const
{
    const QImage* image = _cache.object(url);
    return image ? *image : QImage();
}

QCoro::Task<QImage> NetworkImageLoader::load(QString url)
{
    if (const QImage* image = _cache.object(url)) {
        co_return *image;
    }
    std::shared_ptr<HttpClient> client = _client;
    auto request = client->get(url);
    const HttpResponse response = co_await std::move(request);
    auto decoding = runOnWorker([bytes = response.body] { return decode(bytes); });
    QImage image = co_await std::move(decoding);
    if (image.isNull()) {
        throw HttpException(HttpErrorKind::badResponse, QStringLiteral("not a picture"));
    }
    // The cache owns the new QImage and deletes it on eviction, so callers get their own copy,
    // which shares the pixels.
    _cache.insert(url, new QImage(image));
    co_return image;
}

QImage NetworkImageLoader::decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked for before any pixels are decoded. The product is taken in 64 bits so that
    // huge sides cannot overflow an int: 4096 x 4096 just passes, 4097 x 4096 is refused.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels) {
        return QImage();
    }
    return reader.read();
}

std::shared_ptr<NetworkImageLoader> createNetworkImageLoader(Ref& ref)
{
    const HttpLimits limits = ref.watch(httpLimitsProvider);
    TransferLimits transfer;
    transfer.connect = limits.connect;
    transfer.receive = limits.receive;
    auto client = createPlainHttpClient(QString(), transfer);
    // Captured by copy before the next line moves the pointer into the loader, so disposal still
    // has a client to close.
    ref.onDispose([client]() { client->close(); });
    return std::make_shared<NetworkImageLoader>(std::move(client));
}

} // namespace kestrine
