#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kestrine::platform {

// One entry of a dialog's type list: a label and the extensions it admits ("epub", without a dot).
struct FileTypeFilter {
    QString label;
    QStringList extensions;
};

struct FileDialogOptions {
    // Where the dialog opens; empty lets the application choose (the folder the same purpose last
    // ended in, else the documents folder).
    QString initialDirectory;
    // Save dialogs only: the file name offered at first.
    QString suggestedName;
    // Empty admits every file.
    std::vector<FileTypeFilter> filters;
    // The dialog's window title; empty keeps the platform's own.
    QString title;
    // What the dialog is for, a fixed name of the caller's ("backupFolder"); dialogs of one purpose
    // open where the last one ended. Empty: the documents folder every time.
    QString purpose;
};

// The platform's open, save and folder dialogs. Every call answers with local paths, or with none
// (an empty list) when the learner cancelled.
class FileSelector {
public:
    virtual ~FileSelector() = default;
    virtual QCoro::Task<std::optional<QString>> openFile(FileDialogOptions options) = 0;
    virtual QCoro::Task<QStringList> openFiles(FileDialogOptions options) = 0;
    virtual QCoro::Task<std::optional<QString>> pickFolder(FileDialogOptions options) = 0;
    // Where to save a file; nothing is written.
    virtual QCoro::Task<std::optional<QString>> saveFileLocation(FileDialogOptions options) = 0;
};

} // namespace kestrine::platform
