#pragma once

#include "platform/file_selector.h"

#include <memory>

namespace kestrine {

class PlatformFolders;
class Preferences;

// The purposes of the application's file dialogs (`FileDialogOptions::purpose`): each remembers the
// folder it last ended in. Dialogs that pick the same kind of file share one.
struct FileDialogPurpose final {
    FileDialogPurpose() = delete;
    static inline const QString kBackupFolder = QStringLiteral("backupFolder");
    static inline const QString kBackupRestore = QStringLiteral("backupRestore");
    // Books and articles: the material import and the bookshelf's upload.
    static inline const QString kMaterialImport = QStringLiteral("materialImport");
    static inline const QString kNoteImport = QStringLiteral("noteImport");
    static inline const QString kNoteAttachments = QStringLiteral("noteAttachments");
    static inline const QString kStudyImport = QStringLiteral("studyImport");
    static inline const QString kAvatar = QStringLiteral("avatar");
    // Every other picture: covers, the gallery of the picture picker.
    static inline const QString kPictures = QStringLiteral("pictures");
};

// The platform's file dialogs as every screen gets them: the one place that decides where a dialog
// opens. A dialog without a folder of its caller's opens where the learner's last dialog of the same
// purpose ended (kept in the preferences for each learner, so across runs, as desktop programs do),
// else in the documents folder, never in the program's working directory. A cancelled dialog changes
// nothing. It is made for one learner (`owner`, their `Learner::ownerId`): another learner's
// selector neither opens in their folders nor keeps its own as theirs.
class RememberingFileSelector final : public platform::FileSelector {
public:
    RememberingFileSelector(std::shared_ptr<platform::FileSelector> dialogs, std::shared_ptr<PlatformFolders> folders,
        std::shared_ptr<Preferences> preferences, qint64 owner);

    QCoro::Task<std::optional<QString>> openFile(platform::FileDialogOptions options) override;
    QCoro::Task<QStringList> openFiles(platform::FileDialogOptions options) override;
    QCoro::Task<std::optional<QString>> pickFolder(platform::FileDialogOptions options) override;
    QCoro::Task<std::optional<QString>> saveFileLocation(platform::FileDialogOptions options) override;

    // Where a dialog of `purpose` opens now.
    QString startingFolder(const QString& purpose) const;
    // The platform's dialogs it opens.
    const std::shared_ptr<platform::FileSelector>& dialogs() const { return _dialogs; }

private:
    platform::FileDialogOptions withStartingFolder(platform::FileDialogOptions options) const;

    std::shared_ptr<platform::FileSelector> _dialogs;
    std::shared_ptr<PlatformFolders> _folders;
    std::shared_ptr<Preferences> _preferences;
    qint64 _owner;
};

} // namespace kestrine
