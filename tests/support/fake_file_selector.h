#pragma once

#include "platform/file_selector.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kestrine::test {

// Answers each open-file dialog with the first of the queued `answers` (a path, a cancel as none, or
// a failure), and once none is queued with `next` (none: the learner cancels); counts the dialogs and
// keeps what the open-file and folder dialogs were asked with; a folder dialog is always cancelled.
class FakeFileSelector final : public platform::FileSelector {
public:
    struct Answer {
        std::optional<QString> path;
        bool fails = false;
    };
    std::deque<Answer> answers;
    std::optional<QString> next;
    int opened = 0;
    std::vector<platform::FileDialogOptions> filesAsked;
    std::vector<platform::FileDialogOptions> foldersAsked;

    QCoro::Task<std::optional<QString>> openFile(platform::FileDialogOptions options) override
    {
        ++opened;
        filesAsked.push_back(std::move(options));
        if (answers.empty()) {
            co_return next;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        if (answer.fails) {
            throw std::runtime_error("no access");
        }
        co_return answer.path;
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
