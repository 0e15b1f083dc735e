#pragma once

#include "core/platform/image_picker.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

// Where the capture page gets the pictures of its pages.
class PhotoGateway {
public:
    virtual ~PhotoGateway() = default;
    // One picture from the camera or the gallery, or none when the learner picked nothing.
    virtual QCoro::Task<std::optional<QByteArray>> pick(ImageSource source) = 0;
    // Pictures whose capture was interrupted, to offer again.
    virtual QCoro::Task<std::vector<QByteArray>> recover() = 0;
};

// Pictures through the platform's image picker, at most 3000 pixels wide, as JPEG of quality 88
// (the form in which page photos are stored), and at most 10 MB.
class ImagePickerGateway final : public PhotoGateway {
public:
    static constexpr int kMaxWidth = 3000;
    static constexpr int kJpegQuality = 88;
    static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;

    explicit ImagePickerGateway(std::shared_ptr<ImagePicker> picker)
        : _picker(std::move(picker))
    {
    }

    // Fails with the argument error "请选择 10 MB 以内图片" for a picture over 10 MB.
    QCoro::Task<std::optional<QByteArray>> pick(ImageSource source) override;
    // This platform keeps no interrupted captures: always empty.
    QCoro::Task<std::vector<QByteArray>> recover() override;

    // The picture as the picker hands it on: a picture that decodes (within the pixel cap) is
    // turned upright, scaled down to `maxWidth` when wider, laid on white and written as JPEG at
    // `quality`; anything else is kept as it is. Blocks: call it on a worker.
    static QByteArray fitPhoto(const QByteArray& bytes, int maxWidth, int quality);
    // The size check of a picked picture.
    static QByteArray checkedBytes(QByteArray bytes);

private:
    std::shared_ptr<ImagePicker> _picker;
};

} // namespace kestrine
