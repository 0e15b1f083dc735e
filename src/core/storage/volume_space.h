#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace kestrine {

// What a volume still holds, in the units it allocates: what is written there takes whole blocks,
// and every file and folder an inode, which some volumes have a fixed number of.
struct VolumeFigures {
    // The unit the volume allocates in, in bytes.
    qint64 blockSize = 0;
    // Blocks and inodes still free for the user the program runs as.
    qint64 freeBlocks = 0;
    qint64 freeInodes = 0;
    // Whether the volume counts its inodes at all (some hand them out as they go, and say 0).
    bool countsInodes = false;

    qint64 freeBytes() const { return freeBlocks * blockSize; }
};

// The figures of the volume that holds `path`, or none when the system does not say.
using VolumeSpace = std::function<std::optional<VolumeFigures>(const QString& path)>;

// The system's answer (statvfs), for the user the program runs as.
std::optional<VolumeFigures> systemVolumeFigures(const QString& path);

} // namespace kestrine
