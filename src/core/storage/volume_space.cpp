#include "core/storage/volume_space.h"

#include <QFile>

#include <sys/statvfs.h>

namespace kestrine {

std::optional<VolumeFigures> systemVolumeFigures(const QString& path)
{
    struct statvfs volume { };
    if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0) {
        return std::nullopt;
    }
    // The counts are in fragments (f_frsize); a system that leaves that 0 counts in blocks.
    const qint64 unit = volume.f_frsize != 0 ? qint64(volume.f_frsize) : qint64(volume.f_bsize);
    if (unit <= 0) {
        return std::nullopt;
    }
    VolumeFigures figures;
    figures.blockSize = unit;
    figures.freeBlocks = qint64(volume.f_bavail);
    figures.freeInodes = qint64(volume.f_favail);
    figures.countsInodes = volume.f_files != 0;
    return figures;
}

} // namespace kestrine
