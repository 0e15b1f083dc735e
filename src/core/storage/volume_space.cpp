#include "core/storage/volume_space.h"

#include <QStorageInfo>

namespace kestrine {

std::optional<qint64> systemFreeBytes(const QString& path)
{
    const QStorageInfo volume(path);
    const qint64 free = volume.isValid() ? volume.bytesAvailable() : -1;
    return free >= 0 ? std::optional(free) : std::nullopt;
}

} // namespace kestrine
