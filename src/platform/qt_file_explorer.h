#pragma once

#include "platform/file_explorer.h"

namespace kestrine::platform {

// Opens the folder with the desktop's handler for local folders.
class QtFileExplorer final : public FileExplorer {
public:
    bool reveal(const QString& path) override;
};

} // namespace kestrine::platform
