/*
 * Gets one picture from the platform picker and brings it into the stored form. `pick` awaits the
 * picker, runs `fitPhoto` on a worker because decoding and encoding block, then passes the result
 * through `checkedBytes`.
 */
#include "features/tablet/data/photo_gateway.h"

#include "core/async/run_on_worker.h"
#include "core/errors/app_failure.h"
#include "shared/images/image_decoding.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace kestrine {

namespace {

const QString kPhotoTooLarge = QStringLiteral("请选择 10 MB 以内图片");

} // namespace

QCoro::Task<std::optional<QByteArray>> ImagePickerGateway::pick(ImageSource source)
{
    // The local copy keeps the picker alive across the await, even if the gateway goes away
    // meanwhile.
    std::shared_ptr<ImagePicker> picker = _picker;
    auto picking = picker->pickImage(source, kJpegQuality);
    const std::optional<PickedImage> picked = co_await std::move(picking);
    if (!picked) {
        co_return std::nullopt;
    }
    auto fitting = runOnWorker([bytes = picked->bytes] { return fitPhoto(bytes, kMaxWidth, kJpegQuality); });
    QByteArray fitted = co_await std::move(fitting);
    // The limit applies to the fitted bytes: a 14 MB photo passes when its JPEG comes out at 6 MB.
    co_return checkedBytes(std::move(fitted));
}

QCoro::Task<std::vector<QByteArray>> ImagePickerGateway::recover()
{
    co_return std::vector<QByteArray> {};
}

QByteArray ImagePickerGateway::fitPhoto(const QByteArray& bytes, int maxWidth, int quality)
{
    const QImage decoded = decodeImageWithin(bytes, kImageMaxPixels, true);
    if (decoded.isNull()) {
        return bytes;
    }
    // Only the width is bounded: 4000x3000 becomes 3000x2250, while 2000x6000 keeps its size.
    QImage scaled = decoded.width() > maxWidth ? decoded.scaledToWidth(maxWidth, Qt::SmoothTransformation) : decoded;
    // JPEG has no transparency: what is see-through shows as on white paper.
    QImage flat(scaled.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner scope ends the painter before the writer reads `flat`.
        QPainter painter(&flat);
        painter.drawImage(0, 0, scaled);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(flat)) {
        return bytes;
    }
    return out;
}

QByteArray ImagePickerGateway::checkedBytes(QByteArray bytes)
{
    if (bytes.size() > kMaxBytes) {
        throw ArgumentError(kPhotoTooLarge);
    }
    return bytes;
}

} // namespace kestrine
