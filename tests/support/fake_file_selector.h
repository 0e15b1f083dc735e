#pragma once

#include "platform/file_selector.h"

#include <optional>
#include <vector>

namespace kestrine::test {

// Answers every open-file dialog with `next` (none: the learner cancels), counts the dialogs and
// keeps what the open-file and folder dialogs were asked with; a folder dialog is always cancelled.
class FakeFileSelector final : public platform::FileSelector {
public:
    std::optional<QString> next;
    int opened = 0;
    std::vector<platform::FileDialogOptions> filesAsked;
    std::vector<platform::FileDialogOptions> foldersAsked;

    QCoro::Task<std::optional<QString>> openFile(platform::FileDialogOptions options) override
    {
        ++opened;
        filesAsked.push_back(std::move(options));
        co_return next;
    }
    QCoro::Task<QStringList> openFiles(platform::FileDialogOptions) override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> pickFolder(platform::FileDialogOptions options) override
    {
        foldersAsked.push_back(std::move(options));
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> saveFileLocation(platform::FileDialogOptions) override
    {
        co_return std::nullopt;
    }
};

} // namespace kestrine::test
