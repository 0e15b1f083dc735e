#pragma once

#include "platform/file_selector.h"

#include <optional>

namespace kestrine::test {

// Answers every open-file dialog with `next` (none: the learner cancels) and counts the dialogs.
class FakeFileSelector final : public platform::FileSelector {
public:
    std::optional<QString> next;
    int opened = 0;

    QCoro::Task<std::optional<QString>> openFile(platform::FileDialogOptions) override
    {
        ++opened;
        co_return next;
    }
    QCoro::Task<QStringList> openFiles(platform::FileDialogOptions) override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> pickFolder(platform::FileDialogOptions) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> saveFileLocation(platform::FileDialogOptions) override
    {
        co_return std::nullopt;
    }
};

} // namespace kestrine::test
