#include "core/platform/remembering_file_selector.h"

#include "core/storage/platform_folders.h"
#include "core/storage/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcFileDialogs, "kestrine.platform.filedialogs", QtWarningMsg)

// The folder a file dialog ended in: the one holding the (first) file chosen, or the folder chosen
// itself; empty when it was cancelled.
QString fileDialogEndedIn(const std::optional<QString>& file)
{
    return file && !file->isEmpty() ? QFileInfo(*file).absolutePath() : QString();
}
QString fileDialogEndedIn(const QStringList& files)
{
    return files.isEmpty() ? QString() : QFileInfo(files.first()).absolutePath();
}
QString fileDialogFolderChosen(const std::optional<QString>& folder)
{
    return folder && !folder->isEmpty() ? QFileInfo(*folder).absoluteFilePath() : QString();
}

void fileDialogRemember(
    const std::shared_ptr<Preferences>& preferences, qint64 owner, const QString& purpose, const QString& folder)
{
    if (!preferences || purpose.isEmpty() || folder.isEmpty()) {
        return;
    }
    try {
        preferences->setFileDialogFolder(owner, purpose, folder);
    } catch (const std::exception& e) {
        // Only where the next dialog opens depends on it; the choice itself stands.
        qCWarning(lcFileDialogs) << "folder of the file dialog not kept:" << e.what();
    }
}

// Waits for the platform's dialog and keeps the folder it ended in for its purpose. Everything it
// needs is its own: the dialog may outlive the selector that opened it.
template <class Answer>
QCoro::Task<Answer> fileDialogAnswer(QCoro::Task<Answer> asking, std::shared_ptr<Preferences> preferences, qint64 owner,
    QString purpose, QString (*endedIn)(const Answer&))
{
    Answer answer = co_await std::move(asking);
    fileDialogRemember(preferences, owner, purpose, endedIn(answer));
    co_return answer;
}

} // namespace

RememberingFileSelector::RememberingFileSelector(std::shared_ptr<platform::FileSelector> dialogs,
    std::shared_ptr<PlatformFolders> folders, std::shared_ptr<Preferences> preferences, qint64 owner)
    : _dialogs(std::move(dialogs))
    , _folders(std::move(folders))
    , _preferences(std::move(preferences))
    , _owner(owner)
{
}

QString RememberingFileSelector::startingFolder(const QString& purpose) const
{
    if (_preferences && !purpose.isEmpty()) {
        const std::optional<QString> last = _preferences->fileDialogFolder(_owner, purpose);
        // A folder removed since (or a drive no longer there) is passed over.
        if (last && !last->isEmpty() && QFileInfo(*last).isDir()) {
            return *last;
        }
    }
    const QString documents = _folders ? _folders->documents() : QString();
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
        return documents;
    }
    return QDir::homePath();
}

platform::FileDialogOptions RememberingFileSelector::withStartingFolder(platform::FileDialogOptions options) const
{
    if (options.initialDirectory.isEmpty()) {
        options.initialDirectory = startingFolder(options.purpose);
    }
    return options;
}

QCoro::Task<std::optional<QString>> RememberingFileSelector::openFile(platform::FileDialogOptions options)
{
    const QString purpose = options.purpose;
    return fileDialogAnswer(_dialogs->openFile(withStartingFolder(std::move(options))), _preferences, _owner, purpose,
        static_cast<QString (*)(const std::optional<QString>&)>(fileDialogEndedIn));
}

QCoro::Task<QStringList> RememberingFileSelector::openFiles(platform::FileDialogOptions options)
{
    const QString purpose = options.purpose;
    return fileDialogAnswer(_dialogs->openFiles(withStartingFolder(std::move(options))), _preferences, _owner, purpose,
        static_cast<QString (*)(const QStringList&)>(fileDialogEndedIn));
}

QCoro::Task<std::optional<QString>> RememberingFileSelector::pickFolder(platform::FileDialogOptions options)
{
    // The folder chosen is where the next one starts, not the folder above it.
    const QString purpose = options.purpose;
    return fileDialogAnswer(_dialogs->pickFolder(withStartingFolder(std::move(options))), _preferences, _owner, purpose,
        fileDialogFolderChosen);
}

QCoro::Task<std::optional<QString>> RememberingFileSelector::saveFileLocation(platform::FileDialogOptions options)
{
    const QString purpose = options.purpose;
    return fileDialogAnswer(_dialogs->saveFileLocation(withStartingFolder(std::move(options))), _preferences, _owner,
        purpose, static_cast<QString (*)(const std::optional<QString>&)>(fileDialogEndedIn));
}

} // namespace kestrine
