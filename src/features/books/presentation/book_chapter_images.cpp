/*
 * Hands out chapter pictures by address and loads each address once, keeping the outcome in
 * `_entries`. The first picture() call for an address enters it as loading and starts load(),
 * which awaits fetch(), writes the image or the failure back and then signals. fetch() picks the
 * source: the web, a file of the local store, or the service as the fallback. `_pending` counts
 * the loads under way, and its return to zero emits settled().
 */
#include "features/books/presentation/book_chapter_images.h"

#include "core/async/run_on_worker.h"
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/providers/provider_container.h"
#include "features/books/books_providers.h"
#include "features/books/data/material_local_service.h"
#include "features/books/domain/book_reader_text.h"
#include "shared/images/image_decoding.h"
#include "shared/images/image_providers.h"
#include "shared/images/network_image_loader.h"

namespace kestrine {

BookChapterImages::BookChapterImages(ProviderContainer* container, qint64 materialId, QObject* parent)
    : QObject(parent)
    , _container(container)
    , _materialId(materialId)
{
}

BookChapterImages::Picture BookChapterImages::picture(const QString& address)
{
    auto it = _entries.find(address);
    if (it == _entries.end()) {
        // Entry and count are in place before load() runs, because the task starts at once and may
        // end before it returns. The second find is needed as load() can lead to inserts that move
        // the table.
        _entries.insert(address, Entry {});
        ++_pending;
        load(address);
        it = _entries.find(address);
    }
    return it->picture;
}

QCoro::Task<> BookChapterImages::load(QString address)
{
    QPointer<BookChapterImages> self = this;
    QImage image;
    try {
        auto fetching = fetch(address);
        image = co_await std::move(fetching);
    } catch (const std::exception&) {
        // A throw counts as a failed load; the entry stays, so the address is not tried again.
        image = QImage();
    }
    // The object may be destroyed during the wait, so no member is touched before this check.
    if (!self) {
        co_return;
    }
    auto it = _entries.find(address);
    if (it != _entries.end()) {
        it->loading = false;
        it->picture = Picture { .image = image, .failed = image.isNull() };
    }
    emit changed(address);
    if (--_pending == 0) {
        emit settled();
    }
}

QCoro::Task<QImage> BookChapterImages::fetch(QString address)
{
    if (!_container) {
        co_return QImage();
    }
    QPointer<BookChapterImages> self = this;
    const std::shared_ptr<NetworkImageLoader> loader = _container->read(networkImageLoaderProvider);
    const book_reader::ImageSource source
        = book_reader::imageSource(address, _container->read(appConfigProvider).origin());
    if (source.kind == book_reader::ImageSource::Kind::Web) {
        auto loading = loader->load(source.webUrl);
        co_return co_await std::move(loading);
    }
    if (source.kind == book_reader::ImageSource::Kind::LocalOrServer && _localStore) {
        // Only the book's own pictures folder is read: chapter texts may name any path.
        const std::shared_ptr<MaterialLocalService> store = _localStore;
        auto checking = store->readableChapterImage(_materialId, source.localPath);
        const std::optional<QString> path = co_await std::move(checking);
        if (path) {
            const QString file = *path;
            QCoro::Task<QImage> decoding = runOnWorker([file] { return decodeImageFile(file); });
            QImage image = co_await std::move(decoding);
            if (!image.isNull()) {
                co_return image;
            }
        }
    }
    // Reached when no local picture could be used; a reader closed meanwhile starts no download.
    if (!self) {
        co_return QImage();
    }
    auto loading = loader->load(source.serverUrl);
    co_return co_await std::move(loading);
}

} // namespace kestrine
