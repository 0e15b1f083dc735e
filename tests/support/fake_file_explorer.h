#pragma once

#include "platform/file_explorer.h"

#include <QStringList>

namespace kestrine::test {

// Records the paths it was asked to show.
class FakeFileExplorer final : public platform::FileExplorer {
public:
    QStringList revealed;
    bool succeeds = true;
    bool reveal(const QString& path) override
    {
        revealed << path;
        return succeeds;
    }
};

} // namespace kestrine::test
