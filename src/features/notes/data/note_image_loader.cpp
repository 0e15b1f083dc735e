/*
 * Turns a note image's source string into a decoded picture, its raw bytes or its pixel size.
 * load() classifies the source and takes one of three routes: a web fetch, a file inside the
 * storage root with the upload address as second choice, or the note's attachment. readBytes()
 * follows the file and attachment routes without decoding, and cachedSize() builds on it, keeping
 * one entry per note and source in a map shared by the whole process. The file reads and decodes
 * started here run on a worker. The container is a QPointer, tested before use because it may be
 * gone after a wait.
 */
#include "features/notes/data/note_image_loader.h"

#include "core/async/run_on_worker.h"
#include "core/config/config_providers.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "features/notes/domain/note_image_source.h"
#include "features/notes/notes_providers.h"
#include "shared/images/image_decoding.h"
#include "shared/images/image_providers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <qcoro/qcorosignal.h>

namespace kestrine {

namespace {

// One size determination, shared by every caller that asks for the same note and source.
class NoteImageSizeEntry final : public QObject {
    Q_OBJECT
public:
    // The outer optional stays empty while the determination runs; the inner one is empty when it
    // ended without a size. A picture that does not decode is thus a set outer optional around an
    // empty inner one.
    std::optional<std::optional<QSize>> result;

Q_SIGNALS:
    void finished();
};

// Entries are neither removed nor deleted, so a pointer taken from the map stays good across a
// wait, even when later inserts rehash it.
QHash<QString, NoteImageSizeEntry*>& noteImageSizeCache()
{
    // Lives for the process, as the sizes it holds.
    static QHash<QString, NoteImageSizeEntry*> cache;
    return cache;
}

// Note "n1" with source "a.png" gives "n1|a.png". The id is part of the key because one attachment
// name can mean different pictures in two notes.
QString noteImageSizeKey(const QString& noteId, const QString& source)
{
    return noteId + QLatin1Char('|') + source;
}

// Gives none when the container is gone, the path is no file inside the root, or the file cannot
// be opened. load() treats these alike and turns to the upload address.
QCoro::Task<std::optional<QByteArray>> noteImageReadFile(QPointer<ProviderContainer> container, QString path)
{
    if (!container) {
        co_return std::nullopt;
    }
    // Held across the wait: the run's storage root, whatever happens to the container meanwhile.
    const std::shared_ptr<AppPaths> paths = container->read(appPathsProvider);
    auto resolving = paths->root();
    const QString root = co_await std::move(resolving);
    const std::optional<QString> file = NoteImageLoader::fileInsideRoot(path, root);
    if (!file) {
        co_return std::nullopt;
    }
    // The lambda owns a copy of the canonical path, so the worker touches nothing of this
    // coroutine.
    auto reading = runOnWorker([file = *file]() -> std::optional<QByteArray> {
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return input.readAll();
    });
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<QByteArray>> noteImageReadAttachment(
    QPointer<ProviderContainer> container, AccountGuard learner, QString noteId, QString name)
{
    if (!container) {
        co_return std::nullopt;
    }
    // The co_await has to stay inside the try: an exception of the task surfaces where it is
    // awaited, not where it is started. Turned into none here, it becomes a message in load().
    try {
        auto resolving = resolveAttachmentBytes(*container, std::move(learner), noteId, name);
        co_return co_await std::move(resolving);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QImage> noteImageDecode(QByteArray bytes)
{
    // The bytes are moved into the worker's lambda, not copied. Callers read a null image as a
    // failed decode.
    auto decoding = runOnWorker([bytes = std::move(bytes)]() { return decodeImageWithin(bytes); });
    co_return co_await std::move(decoding);
}

QCoro::Task<NoteImageResult> noteImageFromWeb(QPointer<ProviderContainer> container, QString address)
{
    if (!container) {
        co_return NoteImageResult { {}, NoteImageLoader::kLoadFailed };
    }
    // The local shared pointer keeps the loader alive until the picture has arrived.
    const std::shared_ptr<NetworkImageLoader> loader = container->read(networkImageLoaderProvider);
    auto loading = loader->load(address);
    QImage image = co_await std::move(loading);
    co_return NoteImageResult { image, image.isNull() ? NoteImageLoader::kLoadFailed : QString() };
}

} // namespace

std::optional<QString> NoteImageLoader::fileInsideRoot(const QString& path, const QString& root)
{
    const QFileInfo info(path);
    // isFile() is false for a missing path and for a folder, so both give none before the folder
    // check matters.
    if (!info.isFile() || !AppPaths::isInsideFolder(path, root)) {
        return std::nullopt;
    }
    // Links are resolved in the canonical path, so the caller opens the file the path led to
    // during this check, not the link.
    return info.canonicalFilePath();
}

QCoro::Task<NoteImageResult> NoteImageLoader::load(
    QPointer<ProviderContainer> container, AccountGuard learner, QString noteId, QString source)
{
    const NoteImageSourceRef ref = classifyNoteImageSource(source);
    switch (ref.kind) {
    case NoteImageSourceRef::Kind::Web: {
        auto loading = noteImageFromWeb(container, *ref.value);
        co_return co_await std::move(loading);
    }
    case NoteImageSourceRef::Kind::Path: {
        if (!ref.value) {
            co_return NoteImageResult { {}, kMissing };
        }
        auto reading = noteImageReadFile(container, *ref.value);
        std::optional<QByteArray> bytes = co_await std::move(reading);
        // Bytes that were read settle the outcome: if they do not decode, the answer is
        // kLoadFailed and the upload address is not tried.
        if (bytes) {
            auto decoding = noteImageDecode(std::move(*bytes));
            QImage image = co_await std::move(decoding);
            co_return NoteImageResult { image, image.isNull() ? kLoadFailed : QString() };
        }
        // The read may have suspended, so the container is tested again before the configuration
        // is read from it.
        if (!container) {
            co_return NoteImageResult { {}, kMissing };
        }
        const std::optional<QString> upload = noteImageUploadUrl(*ref.value, container->read(appConfigProvider));
        if (!upload) {
            co_return NoteImageResult { {}, kMissing };
        }
        auto loading = noteImageFromWeb(container, *upload);
        co_return co_await std::move(loading);
    }
    case NoteImageSourceRef::Kind::Attachment:
        break;
    }
    // Reached only for attachments, as the other kinds have returned. A failed decode is
    // kUnreadable here, while the routes above report it as kLoadFailed.
    auto reading = noteImageReadAttachment(container, learner, noteId, ref.value.value_or(QString()));
    std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!bytes) {
        co_return NoteImageResult { {}, kMissing };
    }
    auto decoding = noteImageDecode(std::move(*bytes));
    QImage image = co_await std::move(decoding);
    co_return NoteImageResult { image, image.isNull() ? kUnreadable : QString() };
}

QCoro::Task<std::optional<QByteArray>> NoteImageLoader::readBytes(
    QPointer<ProviderContainer> container, AccountGuard learner, QString noteId, QString source)
{
    const NoteImageSourceRef ref = classifyNoteImageSource(source);
    if (ref.kind == NoteImageSourceRef::Kind::Path) {
        if (!ref.value) {
            co_return std::nullopt;
        }
        auto reading = noteImageReadFile(container, *ref.value);
        co_return co_await std::move(reading);
    }
    // Web addresses too go to the attachments, by their last segment (which a note may hold).
    const QString name = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
    // A source "pics/cat.png" asks for "cat.png". Without a slash lastIndexOf() gives -1, so
    // mid(0) keeps the whole source.
    auto reading = noteImageReadAttachment(container, learner, noteId, name);
    co_return co_await std::move(reading);
}

std::optional<QSize> NoteImageLoader::decodeSizeOf(const QByteArray& bytes)
{
    // The header's size first; only a picture within the cap is decoded to confirm it decodes.
    const QImage image = decodeImageWithin(bytes);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image.size();
}

// An empty outer result means that nobody has asked yet or that the determination still runs; a
// set one holding none means it ended without a size.
std::optional<std::optional<QSize>> NoteImageLoader::knownSize(const QString& noteId, const QString& source)
{
    const NoteImageSizeEntry* entry = noteImageSizeCache().value(noteImageSizeKey(noteId, source));
    return entry ? entry->result : std::nullopt;
}

QCoro::Task<std::optional<QSize>> NoteImageLoader::cachedSize(
    QPointer<ProviderContainer> container, AccountGuard learner, QString noteId, QString source)
{
    const QString key = noteImageSizeKey(noteId, source);
    NoteImageSizeEntry* entry = noteImageSizeCache().value(key);
    if (entry) {
        // Another caller is already determining this size, so this one waits for its signal
        // instead of reading the image again.
        if (!entry->result) {
            co_await qCoro(entry, &NoteImageSizeEntry::finished);
        }
        co_return entry->result.value_or(std::nullopt);
    }
    entry = new NoteImageSizeEntry();
    // Inserted before the first wait, so a caller arriving during the read finds the entry and
    // starts no second one.
    noteImageSizeCache().insert(key, entry);
    auto reading = readBytes(container, learner, noteId, source);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    std::optional<QSize> size;
    if (bytes) {
        auto decoding = runOnWorker([data = *bytes]() { return NoteImageLoader::decodeSizeOf(data); });
        size = co_await std::move(decoding);
    }
    // Waiting callers read the result as soon as the signal resumes them, so it has to be stored
    // before the signal goes out.
    entry->result = size;
    emit entry->finished();
    co_return size;
}

} // namespace kestrine

#include "note_image_loader.moc"
