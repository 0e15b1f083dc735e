/*
 * Asks for a picture file, then reads and decodes it on a worker. The result tells a cancelled
 * dialog from a file over the limit and from a file that was read; a read failure is thrown on the
 * worker and reaches whoever awaits the pick.
 */
#include "features/settings/presentation/avatar_file_pick.h"

#include "core/async/run_on_worker.h"
#include "core/errors/app_failure.h"
#include "core/platform/remembering_file_selector.h"
#include "platform/file_selector.h"
#include "shared/images/image_decoding.h"

#include <QFile>
#include <QFileInfo>

namespace kestrine {

namespace {

const QString kAvatarPickUnreadable = QStringLiteral("无法读取所选图片");
const QString kAvatarPickFilter = QStringLiteral("图片");

AvatarPick readAvatarFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw StateError(kAvatarPickUnreadable);
    }
    AvatarPick pick;
    // The extra byte tells a full file from one too large: with a limit of 1000, a result of 1000
    // bytes passes and 1001 does not.
    pick.bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        throw StateError(kAvatarPickUnreadable);
    }
    if (pick.bytes.size() > maxBytes) {
        pick.outcome = AvatarPick::Outcome::TooLarge;
        // The partial content is dropped, so a refused pick carries no bytes, name or image.
        pick.bytes.clear();
        return pick;
    }
    pick.outcome = AvatarPick::Outcome::Picked;
    pick.fileName = QFileInfo(path).fileName();
    // Picked means only that the file was read, so callers must still check the image for null.
    pick.image = decodeImageWithin(pick.bytes);
    return pick;
}

} // namespace

QCoro::Task<AvatarPick> pickAvatarFile(std::shared_ptr<platform::FileSelector> selector, qint64 maxBytes)
{
    platform::FileDialogOptions options;
    options.purpose = FileDialogPurpose::kAvatar;
    options.filters.push_back(platform::FileTypeFilter { kAvatarPickFilter,
        { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
            QStringLiteral("gif"), QStringLiteral("bmp") } });
    auto choosing = selector->openFile(std::move(options));
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path) {
        co_return AvatarPick {};
    }
    // The path and the limit are copied into the task, so the worker shares no data with this
    // coroutine.
    auto reading = runOnWorker([file = *path, maxBytes] { return readAvatarFile(file, maxBytes); });
    co_return co_await std::move(reading);
}

} // namespace kestrine
