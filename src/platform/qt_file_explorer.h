#pragma once

#include "platform/file_explorer.h"

namespace kestrine::platform {

// Shows a folder with the desktop's handler for local folders. A file is shown selected in its
// folder by the desktop's file manager where it offers that (the freedesktop file manager
// interface on the session bus); elsewhere its folder opens.
class QtFileExplorer final : public FileExplorer {
public:
    bool reveal(const QString& path) override;
};

} // namespace kestrine::platform
