#pragma once

#include <QString>

namespace kestrine::platform {

// Shows a folder in the system's file explorer.
class FileExplorer {
public:
    virtual ~FileExplorer() = default;
    // A folder opens as itself, a file as the folder that holds it, with the file selected where the
    // desktop can; false when nothing could be shown.
    virtual bool reveal(const QString& path) = 0;
};

} // namespace kestrine::platform
