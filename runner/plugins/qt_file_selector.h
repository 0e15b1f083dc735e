#pragma once

#include "platform/file_selector.h"

#include <QFileDialog>

namespace kestrine::runner {

// The open, save and folder dialogs of Qt, opened without blocking and awaited.
class QtFileSelector final : public platform::FileSelector {
public:
    QCoro::Task<std::optional<QString>> openFile(platform::FileDialogOptions options) override;
    QCoro::Task<QStringList> openFiles(platform::FileDialogOptions options) override;
    QCoro::Task<std::optional<QString>> pickFolder(platform::FileDialogOptions options) override;
    QCoro::Task<std::optional<QString>> saveFileLocation(platform::FileDialogOptions options) override;

    // "Label (*.epub *.pdf)" per filter; extensions may come with or without a leading dot.
    static QStringList nameFilters(const std::vector<platform::FileTypeFilter>& filters);

private:
    static QCoro::Task<QStringList> run(
        QFileDialog::FileMode mode, QFileDialog::AcceptMode accept, platform::FileDialogOptions options);
};

} // namespace kestrine::runner
