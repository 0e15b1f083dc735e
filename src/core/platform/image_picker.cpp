/*
 * Gets one picture from the camera or from a file dialog and returns its bytes, or none when the
 * source is missing or yields nothing.
 */
#include "core/platform/image_picker.h"

#include "core/async/run_on_worker.h"
#include "core/platform/remembering_file_selector.h"
#include "core/storage/durable_file.h"

#include <QFileInfo>

namespace kestrine {

namespace {

const QString kImagePickerFilter = QStringLiteral("图片");

// Blocks while it reads the whole file, so pickImage calls it on a worker.
PickedImage imagePickerRead(const QString& path)
{
    return PickedImage { readWholeFile(path), QFileInfo(path).fileName() };
}

} // namespace

QCoro::Task<std::optional<PickedImage>> ImagePicker::pickImage(ImageSource source, std::optional<int> jpegQuality) const
{
    if (source == ImageSource::camera) {
        // Ends with none; this method does not turn to the gallery by itself.
        if (!_camera) {
            co_return std::nullopt;
        }
        auto taking = _camera->takePhoto(jpegQuality);
        const std::optional<QByteArray> photo = co_await std::move(taking);
        if (!photo) {
            co_return std::nullopt;
        }
        co_return PickedImage { *photo, QString() };
    }
    if (!_selector) {
        co_return std::nullopt;
    }
    // A picture file is handed over as it is stored; the quality applies to the camera only.
    platform::FileDialogOptions options;
    // The purpose marks the dialog as one for pictures, and the filter below limits it to the
    // listed extensions.
    options.purpose = FileDialogPurpose::kPictures;
    options.filters.push_back(platform::FileTypeFilter { kImagePickerFilter,
        { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
            QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("heic") } });
    auto choosing = _selector->openFile(std::move(options));
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path) {
        co_return std::nullopt;
    }
    // The lambda takes its own copy of the path, so the worker does not depend on this coroutine's
    // local.
    auto reading = runOnWorker([file = *path] { return imagePickerRead(file); });
    co_return co_await std::move(reading);
}

} // namespace kestrine
