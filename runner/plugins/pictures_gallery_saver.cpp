/*
 * Saves image bytes as a new file in a folder, on a worker thread. saveImage settles the folder
 * and awaits save(), which checks the name, then the data, completes the name and only then
 * touches the disk. Refused input therefore leaves neither folder nor file behind. Problems met by
 * these checks come back as a result with an error text.
 */
#include "plugins/pictures_gallery_saver.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace kestrine::runner {

namespace {

const QString kInvalidName = QStringLiteral("图片文件名无效");
const QString kNotAnImage = QStringLiteral("不是可识别的图片");
const QString kWriteFailed = QStringLiteral("无法保存图片：");

platform::GallerySaveResult failure(const QString& error)
{
    return { false, {}, error };
}

// A plain file name: no folders, no way up, nothing the file system would treat specially.
bool isPlainName(const QString& name)
{
    // The two dot names need their own test because they contain no character that the loop below
    // refuses.
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 200) {
        return false;
    }
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

QString imageFormat(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Checks that a decoder recognises the data without decoding the whole picture, so an image
    // damaged further in can still pass.
    return reader.canRead() ? QString::fromLatin1(reader.format()) : QString();
}

QString numbered(const QDir& folder, const QString& name, int n)
{
    if (n == 0) {
        return folder.filePath(name);
    }
    // Only the last suffix is split off, so "photo.tar.gz" with n = 1 becomes "photo.tar (1).gz".
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    return folder.filePath(QStringLiteral("%1 (%2)%3").arg(info.completeBaseName()).arg(n).arg(suffix));
}

} // namespace

PicturesGallerySaver::PicturesGallerySaver(QString folder)
    : _folder(std::move(folder))
{
}

QCoro::Task<platform::GallerySaveResult> PicturesGallerySaver::saveImage(QByteArray bytes, QString name)
{
    const QString folder
        = _folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) : _folder;
    // save() is static and QtConcurrent keeps copies of its arguments, so the worker does not
    // depend on this object.
    co_return co_await QtConcurrent::run(&PicturesGallerySaver::save, folder, bytes, name);
}

platform::GallerySaveResult PicturesGallerySaver::save(
    const QString& folder, const QByteArray& bytes, const QString& name)
{
    QString fileName = name.trimmed();
    if (!fileName.isEmpty() && !isPlainName(fileName)) {
        return failure(kInvalidName);
    }
    const QString format = imageFormat(bytes);
    if (format.isEmpty()) {
        return failure(kNotAnImage);
    }
    if (fileName.isEmpty()) {
        fileName = QStringLiteral("IMG_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    }
    if (QFileInfo(fileName).suffix().isEmpty()) {
        // A suffix already in the name is kept even if it differs from the detected format; "cat"
        // with JPEG data becomes "cat.jpg".
        fileName += QStringLiteral(".") + (format == QLatin1String("jpeg") ? QStringLiteral("jpg") : format);
    }
    QDir dir(folder);
    // An empty path would make QDir mean the working directory, so it is refused explicitly.
    if (folder.isEmpty() || !dir.mkpath(QStringLiteral("."))) {
        return failure(kWriteFailed + folder);
    }
    // Opened only when new, so a file that appears meanwhile is not replaced either.
    for (int n = 0;; ++n) {
        QFile file(numbered(dir, fileName, n));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a name already taken moves on to the next number. Other failures, such as a
            // folder without write permission, would repeat for every number and must end the
            // loop.
            if (file.exists()) {
                continue;
            }
            return failure(kWriteFailed + file.errorString());
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            // Kept before remove(), which can change the file's error. Removing the file keeps a
            // partial image from staying in the gallery.
            const QString error = file.errorString();
            file.remove();
            return failure(kWriteFailed + error);
        }
        return { true, file.fileName(), {} };
    }
}

} // namespace kestrine::runner
