// Cropping and turning page images, and the crop page's mask.
#include "core/errors/error_text.h"
#include "features/tablet/presentation/crop_image.h"
#include "support/failure_text.h"
#include "support/utf8.h"
#include "tablet/tablet_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

QImage decoded(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes, "PNG");
    return image;
}

quint32 pngCrc(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

void putBigEndian(QByteArray& bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    }
}

// A PNG whose header claims a size its one pixel of data does not hold.
QByteArray claimedPng(int width, int height)
{
    QByteArray bytes = plainPicture(1, 1);
    // The IHDR width and height follow the 8-byte signature, the length and the chunk type; the
    // chunk's checksum follows its 13 bytes.
    putBigEndian(bytes, 16, quint32(width));
    putBigEndian(bytes, 20, quint32(height));
    putBigEndian(bytes, 29, pngCrc(bytes.mid(12, 17)));
    return bytes;
}

QString cropFailure(const QByteArray& bytes, CropRect rect, int turns = 0)
{
    try {
        cropImage(bytes, rect, turns);
        return {};
    } catch (...) {
        return errorText(std::current_exception());
    }
}

TEST(CropImage, ScalesDownToTheLongSideOnly)
{
    const struct {
        int width;
        int height;
        QSize result;
    } cases[] { { 4000, 3000, QSize(2048, 1536) }, { 800, 600, QSize(800, 600) }, { 3000, 4000, QSize(1536, 2048) },
        { 2048, 2048, QSize(2048, 2048) }, { 4097, 2, QSize(2048, 1) } };
    for (const auto& c : cases) {
        EXPECT_EQ(decoded(cropImage(plainPicture(c.width, c.height), {}, 0)).size(), c.result)
            << c.width << "x" << c.height;
    }
    // A JPEG decodes too; the result is PNG.
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(Qt::red);
    const QByteArray png = cropImage(encodedPicture(photo, "JPEG"), {}, 0);
    EXPECT_TRUE(png.startsWith("\x89PNG"));
}

TEST(CropImage, PixelCountIsCheckedFromTheHeader)
{
    // 8000 x 5000 is exactly the limit: it passes the check and fails only when decoding the
    // pixels the header promised but the file does not hold.
    EXPECT_NE(cropFailure(claimedPng(8000, 5000), {}), s("图片像素过大，请选择 4000 万像素以内图片"));
    EXPECT_EQ(cropFailure(claimedPng(8001, 5000), {}), s("图片像素过大，请选择 4000 万像素以内图片"));
    EXPECT_EQ(cropFailure(claimedPng(100000, 100000), {}), s("图片像素过大，请选择 4000 万像素以内图片"));
    EXPECT_TRUE(isPlainFailureText(cropFailure(QByteArray("not a picture"), {})));
}

TEST(CropImage, RectangleBounds)
{
    const QByteArray image = plainPicture(100, 100);
    const struct {
        const char* name;
        CropRect rect;
        bool valid;
    } cases[] {
        { "whole", { 0, 0, 1, 1 }, true },
        { "width exactly 0.03", { 0.5, 0, 0.53, 1 }, true },
        { "width 0.0299", { 0.5, 0, 0.5299, 1 }, false },
        { "height 0.0299", { 0, 0.2, 1, 0.2299 }, false },
        { "right beyond 1", { 0, 0, 1.0001, 1 }, false },
        { "bottom beyond 1", { 0, 0, 1, 1.0001 }, false },
        { "left below 0", { -0.0001, 0, 1, 1 }, false },
        { "top below 0", { 0, -0.1, 1, 1 }, false },
        { "reversed", { 0.8, 0, 0.2, 1 }, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cropFailure(image, c.rect).isEmpty(), c.valid) << c.name;
        if (!c.valid) {
            // Refused before anything is decoded.
            EXPECT_EQ(cropFailure(QByteArray("junk"), c.rect), s("裁切范围无效")) << c.name;
        }
    }
    EXPECT_EQ(decoded(cropImage(plainPicture(1000, 500), { 0.1, 0.2, 0.5, 0.6 }, 0)).size(), QSize(400, 200));
    // A rectangle smaller than a pixel still gives one.
    EXPECT_EQ(decoded(cropImage(plainPicture(10, 10), { 0, 0, 0.03, 0.03 }, 0)).size(), QSize(1, 1));
}

TEST(CropImage, QuarterTurns)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    const QByteArray bytes = encodedPicture(image);
    const QImage once = decoded(cropImage(bytes, {}, 1));
    EXPECT_EQ(once.size(), QSize(30, 40));
    // The top-left corner ends at the top-right corner.
    EXPECT_EQ(once.pixel(29, 0), qRgb(255, 0, 0));
    EXPECT_EQ(once.pixel(0, 0), qRgb(255, 255, 255));
    const QImage twice = decoded(cropImage(bytes, {}, 2));
    EXPECT_EQ(twice.size(), QSize(40, 30));
    EXPECT_EQ(twice.pixel(39, 29), qRgb(255, 0, 0));
    const QImage threeTimes = decoded(cropImage(bytes, {}, 3));
    EXPECT_EQ(threeTimes.pixel(0, 39), qRgb(255, 0, 0));
    // Three quarter turns are a turn back; five are one.
    EXPECT_EQ(threeTimes, decoded(cropImage(bytes, {}, -1)));
    EXPECT_EQ(once, decoded(cropImage(bytes, {}, 5)));
    EXPECT_EQ(decoded(cropImage(bytes, {}, 4)), decoded(cropImage(bytes, {}, 0)));
}

TEST(CropMask, MapsTheSlidersBackIntoTheUnturnedImage)
{
    const struct {
        int turns;
        QRectF mask;
    } cases[] {
        { 0, QRectF(QPointF(0.2, 0.1), QPointF(0.5, 0.7)) },
        { 1, QRectF(QPointF(0.1, 0.5), QPointF(0.7, 0.8)) },
        { 2, QRectF(QPointF(0.5, 0.3), QPointF(0.8, 0.9)) },
        { 3, QRectF(QPointF(0.3, 0.2), QPointF(0.9, 0.5)) },
        { -1, QRectF(QPointF(0.3, 0.2), QPointF(0.9, 0.5)) },
    };
    for (const auto& c : cases) {
        const QRectF mask = cropMaskRect(0.2, 0.5, 0.1, 0.7, c.turns);
        EXPECT_NEAR(mask.left(), c.mask.left(), 1e-12) << c.turns;
        EXPECT_NEAR(mask.top(), c.mask.top(), 1e-12) << c.turns;
        EXPECT_NEAR(mask.right(), c.mask.right(), 1e-12) << c.turns;
        EXPECT_NEAR(mask.bottom(), c.mask.bottom(), 1e-12) << c.turns;
    }
    // What is undimmed on the turned screen is what the crop keeps: one turn, horizontal 0.2-0.5
    // keeps the unturned rows from 0.5 to 0.8.
    QImage image(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            image.setPixel(x, y, qRgb(0, y * 2, 0));
        }
    }
    const QRectF mask = cropMaskRect(0.2, 0.5, 0, 1, 1);
    EXPECT_NEAR(mask.top(), 0.5, 1e-12);
    EXPECT_NEAR(mask.bottom(), 0.8, 1e-12);
    const QImage kept = decoded(cropImage(encodedPicture(image), { 0.2, 0, 0.5, 1 }, 1));
    EXPECT_EQ(kept.size(), QSize(30, 100));
    // After one turn, a column of the result is a row of the original, read upwards.
    EXPECT_NEAR(qGreen(kept.pixel(15, 50)), 2 * 65, 6);
}

} // namespace
} // namespace kestrine::test
